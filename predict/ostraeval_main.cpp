// ostraeval [options] predictions truth: the ranking metrics of a predictions file.
#include "predict/eval_driver.h"
#include "io/version.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostraeval")) return 0;
  return ostra::run_ostraeval(argc, argv);
}
