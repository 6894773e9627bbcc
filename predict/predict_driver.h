// ostrapredict: each instance's top-k classes and the ranking metrics.
#pragma once

namespace ostra {

// Runs "ostrapredict [options] data model" and returns the exit status.
int run_ostrapredict(int argc, char** argv);

}  // namespace ostra
