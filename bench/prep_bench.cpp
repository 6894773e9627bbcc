// ostraprep throughput beside the reader's, on the same generated file.
//
//   bench_prep [path] [megabytes] [rounds]
//   (defaults: /tmp/ostra_prep_bench.txt 200 3)
//
// Writes a synthetic data file in our text form (about 100 features per
// line, as bench_reader does), then times, alternating in every round:
// readData on it, ostraprep converting it, and ostraprep --tfidf --l2 (which
// reads it twice). Throughput is MB of input per second of wall time;
// medians over the rounds are printed with the ratio to the reader.
#include <climits>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "prep/prep.h"
#include "data/problem.h"
#include "bench/synthetic_file.h"

namespace ostra {

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double run_prep(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  if (run_ostraprep(static_cast<int>(args.size()), argv.data()) != 0) std::exit(1);
  return seconds_since(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

const char kUsage[] = "bench_prep [file] [megabytes] [rounds]\n";

int run_main(const cli::Positional& a) {
  const std::string path = a.text(0, "/tmp/ostra_prep_bench.txt");
  const long megabytes = static_cast<long>(a.whole(1, "megabytes", 200, 1, 1000000));
  const int rounds = static_cast<int>(a.whole(2, "rounds", 3, 1, 1000));
  const std::string out = path + ".out";
  const double mb = write_synthetic_file(path, megabytes) / 1e6;

  std::vector<double> reader, convert, tfidf_l2;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    {
      Problem p;
      readData(path.c_str(), p, true);
    }
    reader.push_back(seconds_since(t0));
    convert.push_back(run_prep({"ostraprep", path, out}));
    tfidf_l2.push_back(run_prep({"ostraprep", "--tfidf", "--l2", path, out}));
  }
  const double r = median(reader), c = median(convert), t = median(tfidf_l2);
  std::printf("file: %.1f MB, %d rounds, medians\n", mb, rounds);
  std::printf("readData:                  %8.1f MB/s (%.3f s)\n", mb / r, r);
  std::printf("ostraprep (conversion):    %8.1f MB/s (%.3f s)  %.2f x reader\n", mb / c, c, r / c);
  std::printf("ostraprep --tfidf --l2:    %8.1f MB/s (%.3f s)  %.2f x reader\n", mb / t, t, r / t);
  std::remove(out.c_str());
  std::remove(path.c_str());
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_prep", ostra::kUsage, true}, 3, argc, argv,
                                    ostra::run_main);
}
