// ostrascore [testfile] [model] [num_thread]: top-1..5 accuracy of a model.
#include "predict/score_driver.h"
#include "io/version.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostrascore")) return 0;
  return ostra::run_ostrascore(argc, argv);
}
