// ostrafit: the trainer, in one process or started by an MPI launcher as 2 or
// more processes.
#include "train/fit_program.h"
#include "train/fatal.h"
#include "io/error.h"

int main(int argc, char** argv) {
  try {
    return ostra::run_ostrafit(argc, argv);
  } catch (const ostra::InputError& e) {
    // Every process reads the training file; one that refuses it takes the
    // whole job down rather than leave the others waiting for it.
    ostra::end_run(e.what());
  }
}
