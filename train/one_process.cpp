// ostrafit as one process: the classes a master would hand out are taken
// from a shared counter by num_thread threads of this process, each writing
// the records of its classes into its own model file, as the threads of one
// worker process do.
#include <memory>
#include <vector>

#include "train/affinity.h"
#include "train/roles.h"
#include "train/in_process_fit.h"
#include "train/thread_model_writer.h"

namespace ostra {

void run_in_process(Param& param, const std::vector<int>& classes, Progress& progress) {
  const int T = param.num_thread;
  warn_if_bound_too_tightly(0, T);
  std::vector<std::unique_ptr<ThreadModelWriter>> writers;
  for (int t = 0; t < T; ++t)
    writers.push_back(std::make_unique<ThreadModelWriter>(1, T, param, 0, t));
  solve_in_process(
      param, classes, [] { return false; },
      [&](int t, int k, SparseVec& w) {
        writers[t]->appendRecord(k, w);
        progress.add(1);
      });
  for (auto& writer : writers) writer->close();
}

}  // namespace ostra
