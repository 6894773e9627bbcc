// The synthetic data file of the throughput benchmarks: about 100 features
// (index up to 100000, six decimal places) and two labels per line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace ostra {

// Writes at least megabytes MB to path; returns the bytes written. Ends the
// process when the file cannot be written.
inline long write_synthetic_file(const std::string& path, long megabytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> feature(1, 100000);
  std::uniform_int_distribution<int> label(0, 9999);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  const long target = megabytes * 1000000;
  long written = 0;
  std::string line;
  char num[64];
  while (written < target) {
    line = std::to_string(label(rng)) + "," + std::to_string(label(rng));
    for (int k = 0; k < 100; ++k) {
      std::snprintf(num, sizeof num, " %d:%.6f", feature(rng), value(rng));
      line += num;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
    written += static_cast<long>(line.size());
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return written;
}

}  // namespace ostra
