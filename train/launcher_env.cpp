// What a launcher leaves in the environment of the processes it starts:
// Open MPI's mpiexec sets OMPI_COMM_WORLD_*, launchers speaking PMIx set
// PMIX_RANK, those speaking PMI (MPICH's hydra, srun --mpi=pmi2) PMI_RANK
// and PMI_SIZE. A process started from a shell has none of them.
#include <cstdlib>
#include <initializer_list>

#include "train/world.h"

namespace ostra {

namespace {

int positive_number(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value < (1L << 30) ? static_cast<int>(value)
                                                                        : 0;
}

}  // namespace

bool started_by_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name) != nullptr) return true;
  return false;
}

int launcher_job_size() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"})
    if (const int size = positive_number(name); size > 0) return size;
  return 0;
}

}  // namespace ostra
