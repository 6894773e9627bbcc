// The command line of ostratune: the training file, how it is read and
// split, and the grid of settings to try.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_groups.h"

namespace ostra {

// Metrics a setting can be chosen by.
enum class TuneMetric { p1, p3, p5, ndcg5, psp5 };

struct TuneOptions : cli::DataForm {
  std::string train_path;
  bool tfidf = false;
  bool l2 = false;
  int folds = 3;
  std::optional<double> holdout;  // set: one split holding out this share
  std::uint64_t seed = 1;         // the split's and every training's seed
  int threads = 1;
  std::vector<double> costs;
  std::vector<double> lambdas;
  std::vector<std::optional<double>> stops;  // an empty entry: no early stop
  TuneMetric metric = TuneMetric::p3;
  std::string json_path;
  double progress_seconds = -1;  // -1: 5 when standard error is a terminal, else 0
};

extern const char kTuneUsage[];

// The metric's name as the table shows it ("P@3").
const char* metric_name(TuneMetric metric);

// Reads argv with the command-line layer's walker: throws its Asked for
// -h, --help and --version, an InputError of kind usage (one line) for
// anything it cannot accept.
TuneOptions parse_tune_options(int argc, char** argv);

}  // namespace ostra
