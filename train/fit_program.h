// The program frame of ostrafit (fit_program.cpp): start-up (MPI under a
// launcher), checks, the roles of train/roles.h, barrier, shut-down.
#pragma once

namespace ostra {

// The whole program. Returns the exit status.
int run_ostrafit(int argc, char** argv);

}  // namespace ostra
