// ostraeval: the ranking metrics of a predictions file against the true
// labels, as ostrapredict prints them.
#pragma once

namespace ostra {

// Runs "ostraeval [options] predictions truth" and returns the exit status.
int run_ostraeval(int argc, char** argv);

}  // namespace ostra
