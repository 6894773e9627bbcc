// What ostratune prints and writes: the table of settings (mean and spread
// over the folds), the best setting, the commands that train it on the
// whole file, and the table as JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tune/grid_run.h"
#include "tune/tune_options.h"

namespace ostra {

// One setting over its folds.
struct SettingSummary {
  TuneSetting setting;
  double mean = 0;    // of the chosen metric
  double spread = 0;  // its sample standard deviation over the folds (0 for one)
  double p1 = 0, p3 = 0, p5 = 0;  // means
  double seconds = 0;             // mean training time of a fold
  double weights = 0;             // mean non-zero weights of a fold's model
};

std::vector<SettingSummary> summarise(const std::vector<TuneSetting>& grid,
                                      const GridScores& scores, TuneMetric metric);

// The best by mean; among equal means the smaller model, then the earlier
// setting.
size_t best_setting(const std::vector<SettingSummary>& summary);

// The shortest decimal text that reads back as v.
std::string number_text(double v);

// The commands that train setting on the whole training file: ostraprep
// first when the file needs converting or a transform, then ostrafit.
std::vector<std::string> training_commands(const TuneOptions& options,
                                           const TuneSetting& setting);

void print_table(std::ostream& out, const std::vector<SettingSummary>& summary,
                 const TuneOptions& options, int runs);
void print_best(std::ostream& out, const std::vector<SettingSummary>& summary, size_t best,
                const TuneOptions& options, int runs);

// The JSON document of the run: options, every setting with its per-fold
// metrics, the best setting and its commands; written through the atomic
// output file.
void write_json(const std::string& path, const TuneOptions& options,
                const std::vector<TuneSetting>& grid, const GridScores& scores,
                const std::vector<SettingSummary>& summary, size_t best, size_t rows);

}  // namespace ostra
