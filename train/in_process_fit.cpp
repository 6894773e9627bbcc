// In-process training: the master's class order becomes a shared counter,
// the worker threads take the next class from it, and each class's weights
// land in its own slot, so the result does not depend on which thread solved
// which class beyond what the solver itself draws.
#include "train/in_process_fit.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "train/class_order.h"
#include "solver/class_solve.h"
#include "solver/vantrel.h"

namespace ostra {

bool solve_in_process(Param& param, const std::vector<int>& classes,
                      const std::function<bool()>& stop_requested,
                      const std::function<void(int, int, SparseVec&)>& solved) {
  omp_set_dynamic(0);
  Vantrel solver(&param);
  return solve_in_process(solver, classes, stop_requested, solved);
}

bool solve_in_process(Vantrel& solver, const std::vector<int>& classes,
                      const std::function<bool()>& stop_requested,
                      const std::function<void(int, int, SparseVec&)>& solved) {
  const int T = solver.num_thread;
  omp_set_dynamic(0);
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> out_of_memory{false};
#pragma omp parallel num_threads(T)
  {
    // The runtime may start fewer threads than asked; each thread uses the
    // slices of its own number, and the team shares the counter. An
    // exception cannot leave the region: it stops the team instead.
    const int t = omp_get_thread_num();
    SparseVec out;
    try {
      for (;;) {
        if (t == 0 && !stopped.load() && stop_requested()) stopped.store(true);
        if (stopped.load() || out_of_memory.load()) break;
        const size_t position = next.fetch_add(1);
        if (position >= classes.size()) break;
        const int k = classes[position];
        solve_class(solver, t, k, out);
        solved(t, k, out);
      }
    } catch (const std::bad_alloc&) {
      out_of_memory.store(true);
    }
  }
  if (out_of_memory.load()) throw std::bad_alloc();
  return !stopped.load();
}

bool fit_in_process(Param& param, const std::function<bool()>& stop_requested,
                    std::vector<SparseVec>& weights, std::atomic<size_t>* classes_done) {
  const Problem& train = *param.train;
  const std::vector<int> classes = training_order(train.labels, train.N, Problem::K, {});
  weights.assign(Problem::K, SparseVec());
  return solve_in_process(param, classes, stop_requested, [&](int, int k, SparseVec& w) {
    weights[k].swap(w);
    if (classes_done != nullptr) classes_done->fetch_add(1);
  });
}

}  // namespace ostra
