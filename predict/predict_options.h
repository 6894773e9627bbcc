// The command line of ostrapredict.
#pragma once

#include <string>
#include <vector>

namespace ostra {

struct PredictOptions {
  std::string data;
  std::string model;
  int k = 5;
  int threads = 0;      // 0: the cores this process may use
  std::string output;   // empty: metrics only; "-": standard output
  bool xc_format = false;
  std::vector<int> at;  // empty: those of 1, 3, 5 not above k
  std::string propensity;
  double psp_a = 0.55;
  double psp_b = 1.5;
  long block = 0;       // instances per block; 0: chosen from k
  bool help = false;
};

// The usage text, printed for no argument, -h and --help.
const char* predict_usage();

// Reads the command line; throws std::invalid_argument with a one-line
// message on a bad option or value.
PredictOptions parse_predict_options(int argc, char** argv);

}  // namespace ostra
