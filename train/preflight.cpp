// The start-up refusals: each is a fault that would make the run hang, write
// a model that means nothing, or fail later with less to say.
#include "train/preflight.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <string>

#include "io/file_identity.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

// Whether path names something other than a regular file or a directory (a
// FIFO, a device, a socket). Every process reads the training file whole;
// processes sharing one pipe would each get a part of it, cut anywhere.
bool is_special_file(const char* path) { return special_file_kind(path) != nullptr; }

}  // namespace

int refuse(int rank, bool every_rank, const std::string& line) {
  if (rank == 0 || every_rank) std::cerr << line << std::endl;
  MPI_Finalize();
  return 1;
}

int check_start(int rank, int world_size, int provided, const Param& param) {
  if (param.num_thread < 1 || batch_size < 1)
    return refuse(rank, false,
                  "-n and -b must be at least 1 (got -n " + std::to_string(param.num_thread) +
                      ", -b " + std::to_string(batch_size) + ")");
  // One process calls MPI from its main thread only.
  if (world_size > 1 && provided < MPI_THREAD_MULTIPLE && param.num_thread > 1)
    return refuse(rank, false,
                  "the MPI library does not grant MPI_THREAD_MULTIPLE, which "
                  "-n " +
                      std::to_string(param.num_thread) +
                      " needs (several threads call MPI); use -n 1 or an MPI "
                      "built with thread support");
  // A resumed run may add one file for the records it keeps.
  const long long num_files =
      static_cast<long long>(std::max(world_size - 1, 1)) * param.num_thread +
      (param.resume ? 1 : 0);
  if (num_files > INT_MAX)
    return refuse(rank, false,
                  "too many model files: " + std::to_string(num_files) + " worker threads in all");
  if (!model_paths_fit(param.model_name, static_cast<int>(num_files)))
    return refuse(rank, false,
                  std::string("model name too long: the paths of model_dir.") + param.model_name +
                      " must fit in " + std::to_string(kPathBuffer - 1) + " characters");

  // Said once: by the master when its file is special, else by the
  // processes whose file is.
  const int special = is_special_file(param.train_file) ? 1 : 0;
  const int mine[2] = {special, rank == 0 ? special : 0};
  int seen[2] = {0, 0};
  MPI_Allreduce(mine, seen, 2, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (seen[0]) {
    if (special && (rank == 0 || !seen[1]))
      std::cerr << std::string("training file ") + param.train_file +
                       " is not a regular file (a pipe or device): every "
                       "process reads it whole, so it must be a regular file\n"
                << std::flush;
    MPI_Finalize();
    return 1;
  }
  // The run rewrites the files of its model directory: a training file
  // among them would be lost while it is read. Every process asks, for a
  // directory that only some hosts see.
  const std::string dir = std::string("model_dir.") + param.model_name;
  int inside = lies_inside(param.train_file, dir) ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &inside, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (inside)
    return refuse(rank, false,
                  std::string("training file ") + param.train_file +
                      " lies inside the model directory " + dir +
                      ", which this run writes; move it or give the model another name");
  return 0;
}

bool same_data_everywhere(const Problem& train) {
  int mine[6] = {train.N, Problem::D, Problem::K, -train.N, -Problem::D, -Problem::K};
  int most[6];
  MPI_Allreduce(mine, most, 6, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  for (int i = 0; i < 3; ++i)
    if (most[i] != -most[i + 3]) return false;
  return true;
}

}  // namespace ostra
