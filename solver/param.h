// The trainer's parameters as the command line sets them; the class solver
// reads the data, lambda, cost, threads, seed, stop_eps and quiet of it.
#pragma once

#include <cstdint>
#include <optional>

namespace ostra {

struct Problem;

struct Param {
  const char* train_file = nullptr;
  const char* model_name = "model";
  const char* heldout_file = nullptr;  // accepted, not used
  double lambda = 0.1;                 // weight of the L1 term
  double cost = 1.0;                   // cost C of each sample
  int num_thread = 1;                  // worker threads per worker process
  Problem* train = nullptr;            // set once the training file is read
  Problem* heldout = nullptr;          // never set
  int max_iter = 30;                   // accepted, not used
  int max_select = -1;                 // accepted, not used
  double shrink_ratio = 0.1;           // accepted, not used
  // -s: every class draws from its own generator seeded by this and its
  // index; unset, the solver draws from the process-wide rand().
  std::optional<std::uint64_t> seed;
  // -e: a class's solve ends after a pass that lowers its dual objective by
  // at most this times what its first pass did, after at most 50 passes;
  // unset, every class runs all 15 passes.
  std::optional<double> stop_eps;
  // -p: seconds between progress lines (0: none, and no summary); -1 until
  // the run decides (5 when standard error is a terminal, else 0).
  double progress_seconds = -1;
  bool quiet = false;   // -q: no per-class solver line
  bool resume = false;  // -r: continue the run that wrote the model directory
};

}  // namespace ostra
