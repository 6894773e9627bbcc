// A worker process: one solver shared by num_thread threads, each asking the
// master for batches and appending its classes' records to its own file.
#include <fmt/format.h>
#include <mpi.h>
#include <omp.h>

#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "train/affinity.h"
#include "solver/class_solve.h"
#include "train/roles.h"
#include "train/fatal.h"
#include "train/messages.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

// What one worker thread owns; created before the threads start, touched by
// its own thread only.
struct ThreadState {
  std::vector<int> batch;    // batch_size elements, the last reply
  std::vector<int> classes;  // the classes of the current batch
  SparseVec out;             // the weight vector of the class just solved
  std::unique_ptr<ThreadModelWriter> writer;
};

void solve_batches(int rank, int t, Vantrel& solver, ThreadState& s) {
  const int K = solver.K;
  for (;;) {
    // Request and reply in one call: the receive is posted with the request.
    // Any thread of this process may take any reply; each reply is a whole
    // batch, so which thread solves it does not matter.
    const int request[kRequestLength] = {rank, static_cast<int>(s.classes.size())};
    MPI_Sendrecv(request, kRequestLength, MPI_INT, 0, kTag, s.batch.data(), batch_size, MPI_INT, 0,
                 kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    s.classes.clear();
    if (s.batch[0] == -1) break;
    for (int i = 0; i < batch_size && s.batch[i] != -1; ++i) s.classes.push_back(s.batch[i]);

    for (const int k : s.classes) {
      if (k < 0 || k >= K)
        end_run(
            fmt::format("rank={}: received class {} outside 0..{}; all processes must read "
                        "the same training file",
                        rank, k, K - 1));
      solve_class(solver, t, k, s.out);
      s.writer->appendRecord(k, s.out);
    }
  }
}

// An exception cannot leave the parallel region, so running out of memory is
// reported here, by the first thread it happens to.
void worker_thread(int rank, int t, Vantrel& solver, ThreadState& s) {
  try {
    solve_batches(rank, t, solver, s);
  } catch (const std::bad_alloc&) {
    end_run(fmt::format("out of memory while training (rank={}, thread={})", rank, t));
  }
  s.writer->close();
  s.writer.reset();
  // One write for the whole line, so that other threads' output cannot land
  // inside it.
  std::cerr << "rank=" + std::to_string(rank) + ", thread=" + std::to_string(t) + ", done.\n"
            << std::flush;
}

}  // namespace

void run_worker(int rank, int world_size, Param& param) {
  const int T = param.num_thread;
  omp_set_dynamic(0);
  omp_set_num_threads(T);
  Vantrel solver(&param);
  warn_if_bound_too_tightly(rank, T);

  // Every model file of this process exists, empty, before any class is
  // solved.
  std::vector<ThreadState> state(T);
  for (int t = 0; t < T; ++t) {
    state[t].batch.assign(batch_size, -1);
    state[t].writer = std::make_unique<ThreadModelWriter>(world_size - 1, T, param, rank - 1, t);
  }

#pragma omp parallel num_threads(T)
  {
    const int t = omp_get_thread_num();
    const int team = omp_get_num_threads();
    // The master sends exactly T end-of-work batches to this process and
    // waits for one request per thread: a smaller team would hang the run.
    if (team != T) {
      if (t == 0)
        end_run(
            fmt::format("rank={}: the OpenMP runtime gave {} threads where -n asks for {} (is "
                        "a thread limit such as OMP_THREAD_LIMIT set?)",
                        rank, team, T));
    } else {
      worker_thread(rank, t, solver, state[t]);
    }
  }
}

}  // namespace ostra
