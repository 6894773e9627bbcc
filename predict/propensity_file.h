// Inverse propensities from a training data file's labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "predict/metrics.h"

namespace ostra {

// Fails at once, naming the file, when path cannot be opened; called before
// the model is loaded.
void check_propensity_file(const std::string& path);

// The labels of a training data file.
struct TrainingLabels {
  std::vector<int64_t> count;  // instances carrying each label id
  int64_t instances = 0;       // M
  long header_labels = -1;     // the XC header's L, -1 for our format
};

// Reads the labels of the data file at path, in our data format or, when
// its first line is an XC header "N D L", in the XC form's one-file form,
// into the reader's numbering, which the data file read after it then
// shares. Throws, naming the file, when it holds no instance.
TrainingLabels read_training_labels(const std::string& path);

// Reads the labels of the data file at path, in our data format or, when its
// first line is an XC header "N D L", in the XC form's one-file form: M and
// the instance count of each label, in the reader's numbering, which the
// data file read after it then shares.
InversePropensity read_propensity_file(const std::string& path, double A, double B);

}  // namespace ostra
