// ostraeval [options] predictions truth: the ranking metrics of a predictions file.
#include "predict/eval_driver.h"

int main(int argc, char** argv) { return ostra::run_ostraeval(argc, argv); }
