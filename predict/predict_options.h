// The command line of ostrapredict.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_groups.h"

namespace ostra {

// What ostrapredict and ostraeval both read: the data's form, the metrics'
// settings and the label names file.
struct DataAndMetricOptions : cli::DataForm, cli::MetricOptions, cli::NamesFiles {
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
  double threshold = 0;  // keep every class scoring at least this (k 0: no limit)
  int explain = 0;       // features explained per predicted class
};

// Reads the shared options (--from, --labels, -a, -p, --psp-a, --psp-b,
// --label-names, --by-frequency, --label-counts, --json) into o; false for
// any other.
bool parse_data_and_metric_option(cli::Option& option, DataAndMetricOptions& o);
// Refuses --by-frequency without a source of training counts, and
// --label-counts without --by-frequency.
void check_frequency_options(const DataAndMetricOptions& o);

// The usage text, printed for no argument, -h and --help.
const char* predict_usage();

// Reads the command line; throws an InputError of kind usage with a
// one-line message on a bad option or value (cli::Asked for help or the
// version).
PredictOptions parse_predict_options(int argc, char** argv);

}  // namespace ostra
