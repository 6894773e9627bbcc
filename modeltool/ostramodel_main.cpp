// ostramodel COMMAND ...: inspect, prune or export a trained model.
#include "modeltool/model_tool.h"

int main(int argc, char** argv) { return ostra::run_ostramodel(argc, argv); }
