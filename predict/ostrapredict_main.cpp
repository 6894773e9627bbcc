// ostrapredict [options] data model: predictions and ranking metrics.
#include "predict/predict_driver.h"

int main(int argc, char** argv) { return ostra::run_ostrapredict(argc, argv); }
