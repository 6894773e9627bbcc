// The launcher may pin a worker process to fewer CPUs than it has threads
// (OpenMPI binds each rank to one core when it starts 2 processes); the
// threads then share those CPUs and the run is much slower than asked for.
#include "train/affinity.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "io/machine.h"

namespace ostra {

void warn_if_bound_too_tightly(int rank, int threads) {
  const int usable = usable_cpus();
  if (usable == 0 || usable >= threads) return;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // Bound to every CPU there is: no launcher flag gives more.
  if (online > 0 && usable >= online)
    std::cerr << "rank=" + std::to_string(rank) + ": warning: this machine has " +
                     std::to_string(usable) + " CPU(s) for -n " + std::to_string(threads) +
                     " threads; the threads share them\n"
              << std::flush;
  else
    std::cerr << "rank=" + std::to_string(rank) + ": warning: bound to " + std::to_string(usable) +
                     " CPU(s) for -n " + std::to_string(threads) +
                     " threads; start mpiexec with --bind-to none (or give "
                     "each process as many cores) to use them all\n"
              << std::flush;
}

}  // namespace ostra
