// What ostrapredict and ostraeval print at the end of a run: the metric
// lines, the table by label frequency, or both as one JSON object.
#pragma once

#include <ostream>
#include <string>

#include "predict/label_frequency.h"
#include "predict/metrics.h"
#include "predict/predict_options.h"

namespace ostra {

// The metric lines (nothing without a labelled instance), then, when
// by_frequency is given, an empty line and its table; with o.json one JSON
// object instead. test names the test file in a refusal (frequency_table).
void print_metrics(std::ostream& out, const DataAndMetricOptions& o, const MetricSums& sums,
                   bool with_propensity, const FrequencyCounts* by_frequency,
                   const std::string& test);

// Refuses, naming both files, a test file whose XC header gives another
// label count L than the training file's (-1: not the XC form).
void refuse_other_label_space(const std::string& test, long test_labels,
                              const std::string& training, long training_labels);

}  // namespace ostra
