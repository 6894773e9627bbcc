// Option groups that several programs share, read by one handler each: the
// data's form, the metrics' settings and the names files.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ostra::cli {

// --from text|xc and --labels FILE: the data file is ours, or the
// repository's XC form (labels_path: its two-file form).
struct DataForm {
  bool from_xc = false;
  bool from_given = false;
  std::string labels_path;
};
bool take_data_form(Option& option, DataForm& form);
// Refuses --labels with --from text.
void check_data_form(const DataForm& form);

// -a/--at LIST, -p/--propensity FILE, --psp-a A, --psp-b B.
struct MetricOptions {
  std::vector<int> at;  // empty: those of 1, 3, 5 not above k
  std::string propensity;
  double psp_a = 0.55;
  double psp_b = 1.5;
};
bool take_metric_option(Option& option, MetricOptions& metrics);
// The cut-offs: when none is given, those of 1, 3, 5 not above k; else
// each must be at most k. k 0: no limit. k_given: k was on the command line
// (the message says "the default" otherwise).
void settle_cut_offs(std::vector<int>& at, int k, bool k_given);

// --label-names FILE (line i, from 0, names label index i) and
// --feature-names FILE (line j, from 1, names feature j), each taken only
// where the program reads it.
struct NamesFiles {
  std::string label_names;
  std::string feature_names;
};
enum NamesTaken { label_names = 1, feature_names = 2 };
bool take_names_file(Option& option, NamesFiles& names, int taken);

}  // namespace ostra::cli
