// The start-up refusals: each is a fault that would make the run hang, write
// a model that means nothing, or fail later with less to say.
#include "train/preflight.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <string>

#include "io/file_identity.h"
#include "model/model_store.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

// Whether path names something other than a regular file or a directory (a
// FIFO, a device, a socket). Every process reads the training file whole;
// processes sharing one pipe would each get a part of it, cut anywhere.
bool is_special_file(const char* path) { return special_file_kind(path) != nullptr; }

}  // namespace

int refuse(World& world, bool every_rank, const std::string& line) {
  if (world.rank == 0 || every_rank) std::cerr << line << std::endl;
  finish_world(world);
  return 1;
}

int check_start(World& world, const Param& param) {
  const int world_size = world.size;
  if (param.num_thread < 1 || batch_size < 1)
    return refuse(world, false,
                  fmt::format("-n and -b must be at least 1 (got -n {}, -b {})", param.num_thread,
                              batch_size));
  // One process calls MPI from its main thread only.
  if (world_size > 1 && !world.threads_granted && param.num_thread > 1)
    return refuse(world, false,
                  fmt::format("the MPI library does not grant MPI_THREAD_MULTIPLE, which -n {} "
                              "needs (several threads call MPI); use -n 1 or an MPI built with "
                              "thread support",
                              param.num_thread));
  // A resumed run may add one file for the records it keeps.
  const long long num_files =
      static_cast<long long>(std::max(world_size - 1, 1)) * param.num_thread +
      (param.resume ? 1 : 0);
  if (num_files > INT_MAX)
    return refuse(world, false,
                  fmt::format("too many model files: {} worker threads in all", num_files));
  if (!model_paths_fit(param.model_name, static_cast<int>(num_files)))
    return refuse(world, false,
                  fmt::format("model name too long: the paths of model_dir.{} must fit in {} "
                              "characters",
                              param.model_name, kPathBuffer - 1));

  // Said once: by the master when its file is special, else by the
  // processes whose file is.
  const int special = is_special_file(param.train_file) ? 1 : 0;
  int seen[2] = {special, world.rank == 0 ? special : 0};
  max_over_world(world, seen, 2);
  if (seen[0]) {
    if (special && (world.rank == 0 || !seen[1]))
      std::cerr << std::string("training file ") + param.train_file +
                       " is not a regular file (a pipe or device): every "
                       "process reads it whole, so it must be a regular file\n"
                << std::flush;
    finish_world(world);
    return 1;
  }
  // The run rewrites the files of its model directory: a training file
  // among them would be lost while it is read. Every process asks, for a
  // directory that only some hosts see.
  const std::string dir = model_dir_name(param.model_name);
  int inside = lies_inside(param.train_file, dir) ? 1 : 0;
  max_over_world(world, &inside, 1);
  if (inside)
    return refuse(world, false,
                  std::string("training file ") + param.train_file +
                      " lies inside the model directory " + dir +
                      ", which this run writes; move it or give the model another name");
  return 0;
}

bool same_data_everywhere(const World& world, const Problem& train) {
  int most[6] = {train.N, Problem::D, Problem::K, -train.N, -Problem::D, -Problem::K};
  max_over_world(world, most, 6);
  for (int i = 0; i < 3; ++i)
    if (most[i] != -most[i + 3]) return false;
  return true;
}

}  // namespace ostra
