// Training every class in this process, without MPI: the classes ostrafit's
// master would hand out, solved by OpenMP threads with the solver its
// workers use, each class's weights handed to the caller
// (model/class_weights.h gathers them into a model).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "train/options.h"
#include "data/types.h"

namespace ostra {

class Vantrel;

// Trains every class of *param.train (the Problem statics D, K and
// label_name_list describe it) on param.num_thread threads, most frequent
// class first. stop_requested is called by the calling thread only, before
// each class it starts; once it returns true no thread starts another class
// and the call returns false with weights incomplete. Otherwise weights
// holds K vectors and the call returns true. classes_done, when given,
// counts the classes solved so far (for progress reports).
bool fit_in_process(Param& param, const std::function<bool()>& stop_requested,
                    std::vector<SparseVec>& weights, std::atomic<size_t>* classes_done = nullptr);

// Trains the given classes of *param.train, in that order, on
// param.num_thread threads (the runtime may give fewer; thread t uses the
// solver's slices t) and hands each result to solved(t, k, weights) on the
// thread that solved it, which may take the weights' content. stop_requested
// is called as by fit_in_process; the return value is the same. Running out
// of memory in any thread stops the others and throws std::bad_alloc here.
bool solve_in_process(Param& param, const std::vector<int>& classes,
                      const std::function<bool()>& stop_requested,
                      const std::function<void(int, int, SparseVec&)>& solved);

// The same on a solver built already (its num_thread threads), so that
// callers training several settings on one training set build it once.
bool solve_in_process(Vantrel& solver, const std::vector<int>& classes,
                      const std::function<bool()>& stop_requested,
                      const std::function<void(int, int, SparseVec&)>& solved);

}  // namespace ostra
