// ostramodel COMMAND ...: inspect, prune or export a trained model.
#include "modeltool/model_tool.h"
#include "io/version.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostramodel")) return 0;
  return ostra::run_ostramodel(argc, argv);
}
