// The process group over MPI, for a process a launcher started; a process
// started alone never touches MPI.
#include <mpi.h>

#include "train/world.h"

namespace ostra {

World start_world(int& argc, char**& argv) {
  World world;
  // Without a launcher the defaults come back unchanged: rank 0, size 1, mpi false. Every
  // collective below tests mpi and then makes no MPI call.
  if (!started_by_launcher()) return world;
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &world.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &world.size);
  world.mpi = true;
  // MPI may grant less than was asked. Its thread levels are ordered integers, so the comparison
  // holds only for the full level.
  world.threads_granted = provided >= MPI_THREAD_MULTIPLE;
  return world;
}

void finish_world(World& world) {
  if (world.mpi) MPI_Finalize();
  // Cleared so that a second call does not finalize again and later collectives take their local
  // path.
  world.mpi = false;
}

// Takes no World, so it asks MPI itself; both queries are allowed before MPI starts and after it
// ends.
void abort_world() {
  int started = 0;
  int finished = 0;
  MPI_Initialized(&started);
  MPI_Finalized(&finished);
  if (started && !finished) MPI_Abort(MPI_COMM_WORLD, 1);
}

int min_over_world(const World& world, int value) {
  int least = value;
  if (world.mpi) MPI_Allreduce(&value, &least, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return least;
}

void max_over_world(const World& world, int* values, int n) {
  // In place, values is both input and result, so every process must pass the same n.
  if (world.mpi) MPI_Allreduce(MPI_IN_PLACE, values, n, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
}

int broadcast_from_master(const World& world, int value) {
  if (world.mpi) MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return value;
}

void sum_at_master(const World& world, const std::uint64_t* mine, std::uint64_t* sums, int n) {
  if (!world.mpi) {
    for (int i = 0; i < n; ++i) sums[i] = mine[i];
    return;
  }
  MPI_Reduce(mine, sums, n, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
}

void wait_for_all(const World& world) {
  if (world.mpi) MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace ostra
