// ostrafit: the trainer, in one process or started by an MPI launcher as 2 or
// more processes.
#include "train/fit_program.h"

int main(int argc, char** argv) { return ostra::run_ostrafit(argc, argv); }
