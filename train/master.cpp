// The master's part: the batch dispatch.
#include <mpi.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "train/roles.h"
#include "train/fatal.h"
#include "train/messages.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

// Receives one work request from any worker and returns the requester's
// rank; finished becomes the number of classes it finished since its last
// request. A blocking receive would poll at full speed and take a
// whole core away from the workers for the entire run (the master is idle
// nearly all the time); testing with a short sleep in between costs a
// reply at most kMaxPollSleep of latency, small against solving a batch.
int wait_for_request(int& finished) {
  constexpr long kMaxPollSleep = 500000;  // nanoseconds
  int message[kRequestLength] = {-1, 0};
  MPI_Request request;
  MPI_Irecv(message, kRequestLength, MPI_INT, MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD, &request);
  long pause = 1000;
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) {
      finished = message[1];
      return message[0];
    }
    const timespec ts{0, pause};
    nanosleep(&ts, nullptr);
    pause = std::min(2 * pause, kMaxPollSleep);
  }
}

}  // namespace

void run_master(int world_size, Param& param, const std::vector<int>& classes, Progress& progress) {
  std::vector<int> batch(batch_size);
  auto answer_one_request = [&]() {
    int finished = 0;
    const int requester = wait_for_request(finished);
    if (requester < 1 || requester >= world_size)
      end_run("work request names rank " + std::to_string(requester) + ", not a worker process");
    MPI_Send(batch.data(), batch_size, MPI_INT, requester, kTag, MPI_COMM_WORLD);
    progress.add(finished);
  };

  size_t position = 0;
  while (position < classes.size()) {
    batch.assign(batch_size, -1);
    for (int i = 0; i < batch_size && position < classes.size(); ++i)
      batch[i] = classes[position++];
    answer_one_request();
    say("#labels_solved=", position);
  }
  // Exactly one end-of-work batch per worker thread: fewer would leave a
  // thread waiting, more would leave the master waiting.
  batch.assign(batch_size, -1);
  const int worker_threads = (world_size - 1) * param.num_thread;
  for (int i = 0; i < worker_threads; ++i) answer_one_request();
}

}  // namespace ostra
