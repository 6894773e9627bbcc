// The trainer's process roles. Rank 0 is the master: statistics, the model
// directory's run record and meta file, class order and the batch dispatch.
// Every other rank is a worker process whose num_thread threads ask the
// master for batches of batch_size class indices (padded with -1; a batch
// starting with -1 ends the thread), solve them and append the records to
// their own model files. A run of one process (no launcher, or a launcher
// starting one) is master and worker in one: its threads take the classes
// from a shared counter.
//
// Messages (MPI_COMM_WORLD, tag 0, MPI_INT): a work request carries the
// requester's rank and the number of classes it finished since its last
// request; the reply is one batch. All processes must have read the same
// training file: messages carry bare class indices.
#pragma once

#include <vector>

#include "train/options.h"
#include "data/problem.h"
#include "train/progress.h"

namespace ostra {

struct RowFigures;

// Rank 0's four statistics lines (N=, d=, D=, K=) and the warning for rows
// the solver cannot use; rows are the figures of train's rows.
void print_statistics(const Problem& train, const RowFigures& rows);

// Rank 0's part: hands out classes (in this order) and returns once every
// worker thread has had its end-of-work batch, after printing the
// "#labels_solved=" lines; counts the finished classes the workers report
// into progress.
void run_master(int world_size, Param& param, const std::vector<int>& classes, Progress& progress);

// A worker process's part (rank >= 1): returns when all its threads have
// received their end-of-work batch and closed their files.
void run_worker(int rank, int world_size, Param& param);

// The whole training in this process, writing model.0 .. model.<T-1>.
void run_in_process(Param& param, const std::vector<int>& classes, Progress& progress);

}  // namespace ostra
