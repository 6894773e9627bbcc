// Inverse propensities from a training data file's labels.
#pragma once

#include <string>

#include "predict/metrics.h"

namespace ostra {

// Fails at once, naming the file, when path cannot be opened; called before
// the model is loaded.
void check_propensity_file(const std::string& path);

// Reads the labels of the data file at path, in our data format or, when its
// first line is an XC header "N D L", in the XC form's one-file form: M and
// the instance count of each label, in the reader's numbering, which the
// data file read after it then shares.
InversePropensity read_propensity_file(const std::string& path, double A, double B);

}  // namespace ostra
