// Force-included (-include) into every source of the fuzz build's own copy
// of the common module, and into nothing else.
//
// The module turns a bad input into one line on standard error and
// std::exit(1). Inside a fuzzing process that would end the whole run at the
// first rejected input, so here the call is renamed to ostra_fuzz_exit, which
// throws fuzz_support::ExitCalled instead. The throw unwinds through the
// module's frames and runs their destructors, exactly as the process exit
// would release everything: files are closed and buffers freed, so the leak
// checker still sees every leak of the rejecting path. Nothing else in the
// module's code changes.
//
// The C library's declarations of exit are read here, before the macro
// exists; later includes of these headers are then empty.
#pragma once

#include <stdlib.h>

#include <cstdlib>

namespace std {
[[noreturn]] void ostra_fuzz_exit(int status);
}
using std::ostra_fuzz_exit;

#define exit ostra_fuzz_exit
