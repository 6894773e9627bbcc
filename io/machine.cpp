/*
 * Queries the system for the process's CPUs and physical memory.
 */
#include "io/machine.h"

#include <sched.h>
#include <unistd.h>

namespace ostra {

int usable_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 0;
  return CPU_COUNT(&cpus);
}

bool exceeds_physical_memory(long long bytes) {
  const long long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  // Dividing bytes avoids the overflow that pages * page_size could hit.
  return pages > 0 && page_size > 0 && bytes / page_size > pages;
}

}  // namespace ostra
