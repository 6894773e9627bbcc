// The start-up refusals of the trainer: faults every process detects alike,
// reported once, after which every process shuts MPI down and exits 1
// together, so that the launcher sees an orderly end rather than an abort.
#pragma once

#include "train/options.h"
#include "data/problem.h"
#include "train/world.h"

namespace ostra {

// A start-up fault: rank 0 (or every rank when every_rank) prints line, all
// shut MPI down; returns the exit status 1.
int refuse(World& world, bool every_rank, const std::string& line);

// The checks before any file is touched: -n and -b, the thread
// level granted, the number and paths of the model files, a training file
// that is a pipe or device or lies inside the model directory. Returns 0 when the run may go on,
// else the exit status after refuse (MPI is then shut down).
int check_start(World& world, const Param& param);

// Whether every process read the same N, D and K. The messages carry bare
// class indices, so a process that read something else would write records
// that mean nothing.
bool same_data_everywhere(const World& world, const Problem& train);

}  // namespace ostra
