// The parallel reader against the serial one on the same file, alternated
// in one run, with the ratio of their medians.
//
//   bench_parallel_reader FILE [threads (14)] [rounds (5)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/parallel_reader.h"
#include "data/problem.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_parallel_reader FILE [threads] [rounds]\n");
    return 2;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 14;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::vector<double> serial, parallel;
  int N = 0, D = 0, K = 0;
  for (int r = 0; r < 2 * rounds; ++r) {
    const bool par = r % 2 == 1;
    ostra::ClassDictionary classes;
    const auto t0 = std::chrono::steady_clock::now();
    {
      ostra::Problem p;
      if (par)
        ostra::read_data_parallel(argv[1], p, classes, true, false, threads);
      else
        ostra::readData(argv[1], p, classes, true, false);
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
  std::printf("speed-up %.2fx\n", median(serial) / median(parallel));
  return 0;
}
