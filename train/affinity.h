// The warning for a worker process that may not run its threads at once.
#pragma once

namespace ostra {

// Warns on the error stream, naming rank, when this process may use fewer
// CPUs than its threads: bound to too few by the launcher, or on a machine
// that has fewer.
void warn_if_bound_too_tightly(int rank, int threads);

}  // namespace ostra
