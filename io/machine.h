// What this machine offers a process: the CPUs it may run on, the most
// threads a program starts, and the physical memory, for the programs'
// defaults and their refusals of sizes that cannot fit.
#pragma once

namespace ostra {

// The CPUs this process may run on (its affinity mask); 0 when the system
// does not say.
int usable_cpus();

// Most threads a scoring program starts: kMaxNumThread, or the OpenMP
// runtime's thread limit when that is lower.
constexpr int kMaxNumThread = 4096;
int max_num_thread();

// Whether bytes exceed this machine's physical memory; false when the
// system does not say how much there is.
bool exceeds_physical_memory(long long bytes);

}  // namespace ostra
