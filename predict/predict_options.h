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
  // The data file's form: ours, or the repository's XC form (labels_path:
  // its two-file form), read as ostraprep reads it.
  bool from_xc = false;
  std::string labels_path;
  std::string apply;        // a saved ostraprep transform applied to the data
  long num_labels = 0;      // the xc header's L; 0: from the data or the model
  std::string label_names;  // line i names label index i
  bool with_threshold = false;
  double threshold = 0;     // keep every class scoring at least this (k 0: no limit)
  int explain = 0;          // features explained per predicted class
  std::string feature_names;  // line j names feature j
  bool help = false;
};

// Option values, shared with ostraeval; each throws std::invalid_argument
// naming the option. A whole decimal integer from 1 to limit:
long parse_positive(const std::string& option, const std::string& text, long limit);
// A finite number:
double parse_finite(const std::string& option, const std::string& text);
// Comma-separated cut-offs from 1 to 1000000, each kept once, in order:
std::vector<int> parse_cut_offs(const std::string& option, const std::string& text);

// The usage text, printed for no argument, -h and --help.
const char* predict_usage();

// Reads the command line; throws std::invalid_argument with a one-line
// message on a bad option or value.
PredictOptions parse_predict_options(int argc, char** argv);

}  // namespace ostra
