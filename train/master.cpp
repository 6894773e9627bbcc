// The master's part: statistics, meta file, class order and the batch
// dispatch.
#include <mpi.h>
#include <omp.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "class_order.h"
#include "dispatch.h"
#include "fatal.h"
#include "messages.h"
#include "thread_model_writer.h"
#include "unbounded_rows.h"

namespace ostra {

namespace {

// Receives one work request from any worker and returns its content, the
// requester's rank. A blocking receive would poll at full speed and take a
// whole core away from the workers for the entire run (the master is idle
// nearly all the time); testing with a short sleep in between costs a
// reply at most kMaxPollSleep of latency, small against solving a batch.
int wait_for_request() {
  constexpr long kMaxPollSleep = 500000;  // nanoseconds
  int requester = -1;
  MPI_Request request;
  MPI_Irecv(&requester, 1, MPI_INT, MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD,
            &request);
  long pause = 1000;
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return requester;
    const timespec ts{0, pause};
    nanosleep(&ts, nullptr);
    pause = std::min(2 * pause, kMaxPollSleep);
  }
}

}  // namespace

double run_master(int world_size, Param& param, const Problem& train) {
  long long entries = 0;
  for (const auto& row : train.data) entries += static_cast<long long>(row->size());
  // An empty training file has no average; 0 keeps the line a number.
  const double d = train.N > 0 ? static_cast<double>(entries) / train.N : 0.0;
  say("N=", train.N);
  say("d=", d);
  say("D=", Problem::D);
  say("K=", Problem::K);
  if (const std::string warning = unbounded_rows_warning(train); !warning.empty())
    std::cerr << warning << std::flush;
  {
    ThreadModelWriter meta(world_size - 1, param.num_thread, param);
    meta.writeMeta();
  }

  const double start = omp_get_wtime();
  std::vector<std::pair<int, int>> order;
  label_freq_sort(train.labels, train.N, Problem::K, order);

  std::vector<int> batch(batch_size);
  auto answer_one_request = [&]() {
    const int requester = wait_for_request();
    if (requester < 1 || requester >= world_size)
      end_run("work request names rank " + std::to_string(requester) +
              ", not a worker process");
    MPI_Send(batch.data(), batch_size, MPI_INT, requester, kTag,
             MPI_COMM_WORLD);
  };

  size_t position = 0;
  while (position < order.size()) {
    batch.assign(batch_size, -1);
    for (int i = 0; i < batch_size && position < order.size(); ++i)
      batch[i] = order[position++].first;
    answer_one_request();
    say("#labels_solved=", position);
  }
  // Exactly one end-of-work batch per worker thread: fewer would leave a
  // thread waiting, more would leave the master waiting.
  batch.assign(batch_size, -1);
  const int worker_threads = (world_size - 1) * param.num_thread;
  for (int i = 0; i < worker_threads; ++i) answer_one_request();
  return omp_get_wtime() - start;
}

}  // namespace ostra
