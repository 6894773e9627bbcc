// The trainer's process roles. Rank 0 is the master: statistics, meta file,
// class order and the batch dispatch. Every other rank is a worker process
// whose num_thread threads ask the master for batches of batch_size class
// indices (padded with -1; a batch starting with -1 ends the thread), solve
// them and append the records to their own model files.
//
// Messages (MPI_COMM_WORLD, tag 0, MPI_INT): a work request carries the
// requester's rank; the reply is one batch. All processes must have read the
// same training file: messages carry bare class indices.
#pragma once

#include "options.h"
#include "problem.h"

namespace ostra {

// Rank 0's part: returns once every worker thread has had its end-of-work
// batch, after printing the statistics and the "#labels_solved=" lines.
// Returns the training time in seconds (class ordering and dispatch).
double run_master(int world_size, Param& param, const Problem& train);

// A worker process's part (rank >= 1): returns when all its threads have
// received their end-of-work batch and closed their files.
void run_worker(int rank, int world_size, Param& param);

// The whole program: MPI start-up, checks, roles, barrier, shut-down.
// Returns the exit status; a training file the reader refuses leaves it as
// the reader's InputError, with MPI running.
int run_ostrafit(int argc, char** argv);

}  // namespace ostra
