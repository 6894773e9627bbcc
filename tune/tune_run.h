// The whole of ostratune: options, the read, the grid, the report.
#pragma once

namespace ostra {

// Returns the exit status: 0 for success or the usage text, 1 after one
// line on standard error for any fault.
int run_ostratune(int argc, char** argv);

}  // namespace ostra
