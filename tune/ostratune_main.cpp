// ostratune TRAIN: chooses ostrafit's -c, -l and -e by cross-validation.
#include "tune/tune_run.h"

int main(int argc, char** argv) { return ostra::run_ostratune(argc, argv); }
