// One class solved on one thread's slices of a solver object: what a worker
// thread does for each class of its batch, and what any other caller (a
// test, an in-process binding) calls to get the very same weights.
#pragma once

#include "data/types.h"
#include "solver/vantrel.h"

namespace ostra {

// Trains class k (0 <= k < solver.K) on thread t's slices and leaves its
// non-zero weights in out, every slice idle again. With solver.seed set the
// class draws from its own generator (seed, k) and starts from a weight
// table of the initial size, so out depends on the data, the options, the
// seed and k only: not on t, on solver.num_thread or on the classes solved
// before. Without a seed it draws from the process-wide rand().
void solve_class(Vantrel& solver, int t, int k, SparseVec& out);

}  // namespace ostra
