// The trainer's entry point: the processes' start-up (MPI only under a
// launcher), the start-up checks, the reading
// of the training file, the model directory's preparation, the role switch
// (rank 0 the master, every other rank a worker process; one process both)
// and the orderly end.
#include "train/fit_program.h"

#include <omp.h>
#include <unistd.h>

#include <iostream>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>
#include <string>

#include "data/parallel_reader.h"
#include "train/class_order.h"
#include "train/fatal.h"
#include "io/error.h"
#include "io/guarded_run.h"
#include "train/messages.h"
#include "train/interrupt_notice.h"
#include "train/preflight.h"
#include "train/roles.h"
#include "train/row_figures.h"
#include "train/run_directory.h"
#include "train/thread_model_writer.h"
#include "train/world.h"

namespace ostra {

namespace {

// Reads the training file in every process. Rank 0 of a run with worker
// processes keeps the labels, not the rows: it gathers the figures of the
// rows it needs (rows) as they are read, the one process from the rows it
// keeps; a worker has no use for them. A file one process refuses is
// reported once, by the lowest rank that refused it (rank 0 when it did),
// naming the file, and every process ends with status 1. Returns 0 or that
// status. before_end runs on every process once a refusal is known, and
// no process ends before all have run it: one that ended first would make
// the launcher take the others down before they had cleaned up.
int read_training_file(World& world, Param& param, Problem& train, RowFigures& rows,
                       const std::function<void()>& before_end) {
  const int rank = world.rank;
  // The rows of one block are all the dispatcher holds at once.
  constexpr size_t kDispatcherBlock = size_t{1} << 24;
  const bool dispatcher = rank == 0 && world.size > 1;
  std::string fault;
  try {
    // Every process reads the file, with its threads; rank 0 alone warns
    // about it.
    const int threads = std::max(param.num_thread, 1);
    if (dispatcher) {
      read_data_parallel(param.train_file, train, Problem::process_classes, true, true, threads,
                         nullptr, kDispatcherBlock, [&](const Problem& part) { rows.add(part); });
    } else {
      read_data_parallel(param.train_file, train, Problem::process_classes, true, rank == 0,
                         threads);
      if (rank == 0) rows = row_figures(train);
    }
  } catch (const InputError& e) {
    fault = e.what();
    if (fault.find(param.train_file) == std::string::npos)
      fault = std::string("training file ") + param.train_file + ": " + fault;
  }
  const int first = min_over_world(world, fault.empty() ? world.size : rank);
  if (first == world.size) return 0;
  if (rank == first) std::cerr << fault + "\n" << std::flush;
  before_end();
  min_over_world(world, 0);  // every process past before_end before any ends
  finish_world(world);
  return 1;
}

// Seconds between progress lines: -p, else 5 on a terminal.
double progress_interval(const Param& param) {
  if (param.progress_seconds >= 0) return param.progress_seconds;
  return isatty(STDERR_FILENO) ? 5.0 : 0.0;
}

// The model files the solving threads write: num_thread per worker process,
// or num_thread when one process does everything.
int worker_files(int world_size, const Param& param) {
  return std::max(world_size - 1, 1) * param.num_thread;
}

// Rank 0's training: the statistics, then the classes not kept by a resumed
// run, handed out to the workers or, alone, solved by this process's
// threads. Returns the training time in seconds.
double train_classes(int world_size, Param& param, const Problem& train, const RowFigures& rows,
                     const RunPlan& plan, const char*& stage) {
  print_statistics(train, rows);
  const double start = omp_get_wtime();
  const std::vector<int> classes = training_order(train.labels, train.N, Problem::K, plan.kept);
  Progress progress(progress_interval(param), Problem::K, plan.kept_classes);
  const InterruptNotice notice(progress, Problem::K, plan.dir);
  if (world_size == 1) {
    stage = "training";
    run_in_process(param, classes, progress);
  } else {
#if OSTRA_WITH_MPI  // a build without MPI is always one process
    run_master(world_size, param, classes, progress);
#endif
  }
  return omp_get_wtime() - start;
}

// Once every model file is closed: each process sums its own threads'
// files, rank 0 gathers the sums, writes the closed record and prints the
// summary (with progress) and the time line.
void close_model_directory(const World& world, const Param& param, RunPlan& plan,
                           double train_time) {
  const int rank = world.rank;
  const int world_size = world.size;
  const int files = worker_files(world_size, param);
  std::vector<std::uint64_t> mine(2 * static_cast<size_t>(files), 0);
  std::vector<std::uint64_t> sums(mine.size(), 0);
  if (world_size == 1)
    sum_model_files(param, 0, files, mine);
  else if (rank > 0)
    sum_model_files(param, (rank - 1) * param.num_thread, param.num_thread, mine);
  sum_at_master(world, mine.data(), sums.data(), static_cast<int>(mine.size()));
  if (rank != 0) return;
  const ModelSize size = close_run(plan, sums);
  if (progress_interval(param) > 0)
    std::cerr << summary_line(Problem::K, size.weights, size.bytes, train_time) << std::flush;
  say("overall train time=", train_time);
}

// The run after the command line has been read; stage names what it is
// doing, for the one message an allocation failure gives.
int run_stages(int argc, char** argv, Param& param, World& world, const char*& stage) {
  stage = "starting MPI";
  world = start_world(argc, argv);
  const int rank = world.rank;
  const int world_size = world.size;
  if (const int status = check_start(world, param); status != 0) return status;
  // The master holds the model directory's lock for the whole run; no
  // process touches a model file before it has it.
  stage = "locking the model directory";
  std::string lock_fault;
  bool made_directory = false;
  if (rank == 0) lock_fault = lock_model_directory(param.model_name, &made_directory);
  if (!broadcast_from_master(world, lock_fault.empty() ? 1 : 0))
    return refuse(world, false, lock_fault);
  // A training file refused leaves no directory this run made.
  const auto unmake_directory = [&] {
    if (made_directory) remove_unused_model_directory(param.model_name);
  };

  stage = "reading the training file";
  Problem train;
  RowFigures rows;  // rank 0's
  if (const int status = read_training_file(world, param, train, rows, unmake_directory);
      status != 0)
    return status;
  // The solver's rows; the dispatcher's Problem has none.
  if (rank > 0 || world_size == 1) param.train = &train;
  if (!same_data_everywhere(world, train)) {
    unmake_directory();
    return refuse(world, false,
                  std::string("the processes read different data from ") + param.train_file +
                      " (N, D or K differ); every process must read the same "
                      "training file");
  }

  // The record and the meta file are in place before any worker opens its
  // file, so an interrupted run is always known as one.
  stage = "preparing the model directory";
  RunPlan plan;
  std::string plan_fault;
  if (rank == 0) plan_fault = prepare_run(param, train, rows, worker_files(world_size, param), plan);
  if (!broadcast_from_master(world, plan_fault.empty() ? 1 : 0))
    return refuse(world, false, plan_fault);

  stage = rank == 0 ? "dispatching classes" : "setting up the solver";
  double train_time = 0.0;
  if (rank == 0) {
    train_time = train_classes(world_size, param, train, rows, plan, stage);
  } else {
#if OSTRA_WITH_MPI  // a build without MPI is always one process
    run_worker(rank, world_size, param);
#endif
  }

  // Every model file is closed once all processes are past the barrier.
  wait_for_all(world);
  stage = "closing the model directory";
  close_model_directory(world, param, plan, train_time);
  finish_world(world);
  return 0;
}

}  // namespace

int run_ostrafit(int argc, char** argv) {
  // The command line is read before MPI starts: the usage text and option
  // errors end the process at once, and a process that leaves after MPI
  // start-up without shutting it down makes the launcher abort the whole job
  // and report failure even for the usage text.
  Param param;
  parse_cmd_line(argc, argv, param);
  const char* stage = "starting";
  World world;
  // Any failure ends the whole job: a process that refuses the training
  // file, or runs out of memory, takes the others down rather than leave
  // them waiting for it.
  return guarded_run(
      "", stage, [&] { return run_stages(argc, argv, param, world, stage); },
      [&](const std::string& line, bool out_of_memory) {
        end_run(out_of_memory && world.mpi ? line + " (rank=" + std::to_string(world.rank) + ")"
                                           : line);
      });
}

}  // namespace ostra
