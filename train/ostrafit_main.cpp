// ostrafit: the trainer, started by an MPI launcher as 2 or more processes.
#include "dispatch.h"

int main(int argc, char** argv) { return run_ostrafit(argc, argv); }
