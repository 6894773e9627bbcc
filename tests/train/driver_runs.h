// Runs of ostrafit for the driver tests: a command's status and output, a
// data set on which the random choices matter, and a model's records by
// class.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/train/driver_fixtures.h"

namespace ostra {

struct RunResult {
  int status;
  std::string log;
};

// Runs the shell command in the current directory, its output and errors
// in run.log. A hung run is killed by timeout(1) and shows as status 124.
inline RunResult run_logged(const std::string& command) {
  const std::string cmd = "timeout -k 5 60 " + command + " > run.log 2>&1";
  const int s = std::system(cmd.c_str());
  RunResult r{WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s), slurp("run.log")};
  EXPECT_NE(r.status, 124) << "the run hung:\n" << r.log;
  return r;
}

// A fixed linear congruential generator: the test data never vary.
class FixedDraws {
 public:
  explicit FixedDraws(std::uint64_t seed) : state_(seed) {}
  // A draw from 0 .. n - 1.
  std::uint64_t operator()(std::uint64_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state_ >> 33) % n;
  }

 private:
  std::uint64_t state_;
};

// A set on which the random choices matter: 1200 instances, 30 classes of
// falling size, each with five signature features among 40 noise features
// per row (the noise draws come from a fixed LCG, so the file never varies).
// Its larger classes grow their weight tables past 128 slots.
inline void write_seed_data(const std::string& path) {
  FixedDraws next(12345);
  std::ostringstream out;
  for (int i = 0; i < 1200; ++i) {
    const int k = static_cast<int>(next(30) * next(30) / 30);
    out << "c" << k;
    if (i % 5 == 0) out << ",c" << (k + 7) % 30;
    std::map<int, int> features;
    for (int s = 0; s < 5; ++s) features[1 + k * 5 + s] = 2 + static_cast<int>(next(3));
    for (int n = 0; n < 40; ++n) features[151 + static_cast<int>(next(1500))] = 1;
    for (const auto& [j, x] : features) out << " " << j << ":" << x * 0.25;
    out << "\n";
  }
  spit(path, out.str());
}

// Every class's record, keyed by class, bytes as written: the files may
// split the classes differently, the records themselves must not differ.
inline std::map<int, std::vector<std::pair<int32_t, double>>> records_by_class(
    const std::string& name, int num_files) {
  std::map<int, std::vector<std::pair<int32_t, double>>> out;
  for (int n = 0; n < num_files; ++n)
    for (Record& r : read_records("model_dir." + name + "/model." + std::to_string(n)))
      EXPECT_TRUE(out.emplace(r.label, std::move(r.pairs)).second) << r.label;
  return out;
}

}  // namespace ostra
