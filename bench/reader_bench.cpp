// Reader throughput against a plain read of the same file into memory.
//
//   bench_reader [path] [megabytes] [keep]
//   (defaults: /tmp/ostra_reader_bench.txt 200; "keep" leaves the file and
//   reuses it on the next run)
//
// Writes a synthetic data file (about 100 features per line), then times, in
// one run, a plain read of the whole file into memory (the I/O limit, the
// file being in the page cache after writing it) and readData on it.
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "data/problem.h"
#include "bench/synthetic_file.h"

namespace ostra {

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

const char kUsage[] = "bench_reader [file] [megabytes] [keep]\n";

int run_main(const cli::Positional& a) {
  const std::string path = a.text(0, "/tmp/ostra_reader_bench.txt");
  const long megabytes = static_cast<long>(a.whole(1, "megabytes", 200, 1, 1000000));
  const bool keep = a.given(2) && cli::choice("the third argument", a.text(2, ""), {"keep"}) == 0;
  long bytes = 0;
  if (std::FILE* old = keep ? std::fopen(path.c_str(), "rb") : nullptr) {
    std::fseek(old, 0, SEEK_END);
    bytes = std::ftell(old);
    std::fclose(old);
  } else {
    bytes = write_synthetic_file(path, megabytes);
  }
  const double mb = bytes / 1e6;

  auto t0 = std::chrono::steady_clock::now();
  std::vector<char> all(static_cast<size_t>(bytes) + 1);
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(all.data(), 1, static_cast<size_t>(bytes), f);
    std::fclose(f);
    if (got != static_cast<size_t>(bytes)) return 1;
  }
  const double plain = seconds_since(t0);

  // For scale: the C library's conversions alone over the text in memory,
  // one strtol and one strtod per feature, storing nothing.
  t0 = std::chrono::steady_clock::now();
  double checksum = 0.0;
  {
    all[static_cast<size_t>(bytes)] = '\0';
    char* p = all.data();
    while ((p = std::strchr(p, ':')) != nullptr) {
      char* start = p;
      while (start > all.data() && start[-1] != ' ') --start;
      checksum += static_cast<double>(std::strtol(start, nullptr, 10));
      checksum += std::strtod(p + 1, &p);
    }
  }
  const double library = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  Problem p;
  readData(path.c_str(), p, true);
  const double reader = seconds_since(t0);

  std::printf("file: %.1f MB, %d instances, D=%d, K=%d\n", mb, p.N, Problem::D, Problem::K);
  std::printf("plain read: %8.1f MB/s (%.3f s)\n", mb / plain, plain);
  std::printf("readData:   %8.1f MB/s (%.3f s)\n", mb / reader, reader);
  std::printf("strtol+strtod alone: %8.1f MB/s (%.3f s, checksum %g)\n", mb / library, library,
              checksum);
  std::printf("reader / plain read: %.3f\n", plain / reader);
  if (!keep) std::remove(path.c_str());
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_reader", ostra::kUsage, true}, 3, argc, argv,
                                    ostra::run_main);
}
