// ostrapredict [options] data model: predictions and ranking metrics.
#include "predict/predict_driver.h"
#include "io/version.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostrapredict")) return 0;
  return ostra::run_ostrapredict(argc, argv);
}
