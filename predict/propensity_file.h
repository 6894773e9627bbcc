// A training data file's labels, and the weights they and a label counts
// file give a test file's metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/class_dictionary.h"
#include "predict/label_frequency.h"
#include "predict/label_join.h"
#include "predict/metrics.h"
#include "predict/predict_options.h"

namespace ostra {

// Fails at once, naming the file, when path cannot be opened; called before
// the model is loaded.
void check_propensity_file(const std::string& path);

// The labels of a training data file.
struct TrainingLabels {
  ClassDictionary classes;     // the file's own numbering of its labels
  std::vector<int64_t> count;  // instances carrying each label id
  int64_t instances = 0;       // M
  long header_labels = -1;     // the XC header's L, -1 for our format
};

// Reads the labels of the data file at path, in our data format or, when
// its first line is an XC header "N D L", in the XC form's one-file form,
// into a dictionary of their own (label_join.h joins them to a test file's
// by name). Throws, naming the file, when it holds no instance.
TrainingLabels read_training_labels(const std::string& path);

// What the training files give a test file's metrics, by joint label id.
struct TrainingWeights {
  bool with_propensity = false;
  InversePropensity propensity;         // of the propensity file's labels
  std::vector<int64_t> training_count;  // the propensity file's label counts
  // The training counts by label frequency, when asked: from the label
  // counts file, else from the propensity file.
  std::optional<FrequencyCounts> by_frequency;
  long header_labels = -1;  // the propensity file's XC header L, -1 for none
};

// Reads the propensity file that o names (if any) into join, before any
// other name: its label ids are then its own.
TrainingWeights read_propensity_weights(const DataAndMetricOptions& o, LabelJoin& join);
// Then, when o asks for accuracy by label frequency, the counts: the label
// counts file's (joined after the propensity file's names) or else the
// propensity file's.
void read_frequency_counts(const DataAndMetricOptions& o, LabelJoin& join, TrainingWeights& w);

}  // namespace ostra
