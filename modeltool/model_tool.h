// ostramodel: inspect, prune or export a trained model (model directory or
// readable text model). Results go to standard output, the loader's
// progress to standard error; a failure is one line on standard error and
// status 1.
#pragma once

namespace ostra {

int run_ostramodel(int argc, char** argv);

}  // namespace ostra
