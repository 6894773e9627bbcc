// The command line of ostrapredict.
#pragma once

#include <string>
#include <vector>

#include "predict/command_line.h"

namespace ostra {

// What ostrapredict and ostraeval both read: the metrics' settings and the
// form of the data.
struct DataAndMetricOptions {
  std::vector<int> at;  // empty: those of 1, 3, 5 not above k
  std::string propensity;
  double psp_a = 0.55;
  double psp_b = 1.5;
  // The data file's form: ours, or the repository's XC form (labels_path:
  // its two-file form), read as ostraprep reads it.
  bool from_xc = false;
  std::string labels_path;
  std::string label_names;  // line i names label index i
  // Accuracy by label frequency: the buckets (0: not asked), and the
  // training counts from label_counts when given, else from propensity.
  int by_frequency = 0;
  std::string label_counts;
  bool json = false;  // the metrics (and the table) as one JSON object
};

struct PredictOptions : DataAndMetricOptions {
  std::string data;
  std::string model;
  int k = 5;
  int threads = 0;     // 0: the cores this process may use
  std::string output;  // empty: metrics only; "-": standard output
  bool xc_format = false;
  long block = 0;       // instances per block; 0: chosen from k
  std::string apply;    // a saved ostraprep transform applied to the data
  long num_labels = 0;  // the xc header's L; 0: from the data or the model
  bool with_threshold = false;
  double threshold = 0;       // keep every class scoring at least this (k 0: no limit)
  int explain = 0;            // features explained per predicted class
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

// Reads the option arg (-a, -p, --psp-a, --psp-b, --from, --labels,
// --label-names, --by-frequency, --label-counts, --json) into o, taking its
// value from value(); false for any other.
bool parse_data_and_metric_option(const std::string& arg, const OptionValue& value,
                                  DataAndMetricOptions& o);
// Refuses --by-frequency without a source of training counts, and
// --label-counts without --by-frequency.
void check_frequency_options(const DataAndMetricOptions& o);
// The cut-offs of --at: when none is given, those of 1, 3, 5 not above k;
// else each must be at most k. k 0: no limit. k_given: k was on the command
// line (a message says "the default" otherwise).
void settle_cut_offs(std::vector<int>& at, int k, bool k_given);

// The usage text, printed for no argument, -h and --help.
const char* predict_usage();

// Reads the command line; throws std::invalid_argument with a one-line
// message on a bad option or value.
PredictOptions parse_predict_options(int argc, char** argv);

}  // namespace ostra
