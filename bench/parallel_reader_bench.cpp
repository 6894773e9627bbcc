// The parallel reader against the serial one on the same file, alternated
// in one run, with the ratio of their medians.
//
//   bench_parallel_reader FILE [threads (14)] [rounds (5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "data/parallel_reader.h"
#include "data/problem.h"

namespace {

// Takes its own copy because sorting reorders the values. The list must not be empty, and an even
// count gives the upper of the two middle values: of four, v[2].
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char kUsage[] = "bench_parallel_reader FILE [threads (14)] [rounds (5)]\n";

void run(const ostra::cli::Positional& a) {
  if (!a.given(0)) ostra::cli::refuse_usage("expected a data file");
  const std::string file = a.text(0, "");
  const int threads = a.threads(1, "threads", 14);
  // The lower bound of 1 gives both time lists an entry, which median and min_element need.
  const int rounds = static_cast<int>(a.whole(2, "rounds", 5, 1, 1000));
  std::vector<double> serial, parallel;
  int N = 0, D = 0, K = 0;
  // Even passes are serial and odd ones parallel, so 5 rounds make 10 passes, 5 of each.
  for (int r = 0; r < 2 * rounds; ++r) {
    const bool par = r % 2 == 1;
    // A new dictionary for each pass, so neither reader finds names left by the one before.
    ostra::ClassDictionary classes;
    const auto t0 = std::chrono::steady_clock::now();
    {
      ostra::Problem p;
      if (par)
        ostra::read_data_parallel(file.c_str(), p, classes, true, false, threads);
      else
        ostra::readData(file.c_str(), p, classes, true, false);
      // The clock is read while p still exists, so freeing the data is not timed.
      N = p.N;
      (par ? parallel : serial)
          .push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    D = classes.D;
    K = classes.K;
  }
  std::printf("N %d, D %d, K %d; %d threads, %d rounds alternated\n", N, D, K, threads, rounds);
  std::printf("serial   median %.3f s (min %.3f)\n", median(serial),
              *std::min_element(serial.begin(), serial.end()));
  std::printf("parallel median %.3f s (min %.3f)\n", median(parallel),
              *std::min_element(parallel.begin(), parallel.end()));
  // Above 1 the parallel reader is faster: 2 s against 0.5 s prints 4.00x.
  std::printf("speed-up %.2fx\n", median(serial) / median(parallel));
}

}  // namespace

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_parallel_reader", kUsage}, 3, argc, argv, run);
}
