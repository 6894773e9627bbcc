// ostratune TRAIN: chooses ostrafit's -c, -l and -e by cross-validation.
#include "io/version.h"
#include "tune/tune_run.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostratune")) return 0;
  return ostra::run_ostratune(argc, argv);
}
