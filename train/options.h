// The trainer's command line.
#pragma once

#include "solver/param.h"

namespace ostra {

// Number of class indices in every batch message; set by -b.
extern int batch_size;

// Fills param and batch_size from the command line; never returns on an
// error. A bare invocation prints the usage text and exits 0; every other
// error exits 1.
void parse_cmd_line(int argc, char** argv, Param& param);

// Prints the usage text to standard error and exits with status.
[[noreturn]] void exit_with_help(int status = 0);

}  // namespace ostra
