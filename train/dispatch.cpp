// The trainer's entry point: MPI start-up, the start-up checks, the role
// switch (rank 0 the master, every other rank a worker process) and the
// orderly end.
#include "dispatch.h"

#include <mpi.h>

#include <new>
#include <string>

#include "fatal.h"
#include "messages.h"
#include "preflight.h"
#include "thread_model_writer.h"

namespace ostra {

namespace {

// The run after the command line has been read; stage names what it is
// doing, for the one message an allocation failure gives.
int run_stages(int argc, char** argv, Param& param, const char*& stage) {
  stage = "starting MPI";
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  int rank = 0;
  int world_size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &world_size);
  if (const int status = check_start(rank, world_size, provided, param); status != 0)
    return status;

  // The master holds the model directory's lock for the whole run; no
  // process touches a model file before it has it.
  stage = "locking the model directory";
  std::string lock_fault;
  if (rank == 0) lock_fault = lock_model_directory(param.model_name);
  int locked = lock_fault.empty() ? 1 : 0;
  MPI_Bcast(&locked, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!locked) return refuse(rank, false, lock_fault);

  stage = "reading the training file";
  Problem train;
  readData(param.train_file, train, true);
  param.train = &train;
  if (!same_data_everywhere(train))
    return refuse(rank, false,
                  std::string("the processes read different data from ") +
                      param.train_file +
                      " (N, D or K differ); every process must read the same "
                      "training file");

  stage = rank == 0 ? "dispatching classes" : "setting up the solver";
  double train_time = 0.0;
  if (rank == 0)
    train_time = run_master(world_size, param, train);
  else
    run_worker(rank, world_size, param);

  MPI_Barrier(MPI_COMM_WORLD);
  if (rank == 0) say("overall train time=", train_time);
  MPI_Finalize();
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
  try {
    return run_stages(argc, argv, param, stage);
  } catch (const std::bad_alloc&) {
    int rank = -1;
    int started = 0;
    MPI_Initialized(&started);
    if (started) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    end_run(std::string("out of memory while ") + stage +
            (rank >= 0 ? " (rank=" + std::to_string(rank) + ")" : std::string()));
  }
}

}  // namespace ostra
