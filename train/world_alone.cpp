// The process group of a trainer built without MPI: always this one
// process. Several copies started by a launcher would each train every
// class into the same model directory, so that is refused.
#include <cstdlib>
#include <iostream>

#include "train/world.h"

namespace ostra {

World start_world(int&, char**&) {
  if (launcher_job_size() > 1) {
    std::cerr << "this ostrafit is built without MPI and trains in one process: start it "
                 "without mpiexec\n"
              << std::flush;
    std::exit(1);
  }
  return World{};
}

void finish_world(World&) {}

void abort_world() {}

int min_over_world(const World&, int value) { return value; }

void max_over_world(const World&, int*, int) {}

int broadcast_from_master(const World&, int value) { return value; }

void sum_at_master(const World&, const std::uint64_t* mine, std::uint64_t* sums, int n) {
  for (int i = 0; i < n; ++i) sums[i] = mine[i];
}

void wait_for_all(const World&) {}

}  // namespace ostra
