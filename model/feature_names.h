// Feature names files: line j, counted from 1, names feature j. Feature
// indices of the data format start at 1 (0 is the bias), and the
// repository's files, which name 0-based features, fit it as they are once
// ostraprep has shifted the features by one.
#pragma once

#include <string>
#include <vector>

namespace ostra {

// The names of a feature names file, names[j] for feature j, names[0] empty
// for the bias; a line's trailing carriage return is dropped. A file that
// cannot be opened or read throws an InputError naming it.
std::vector<std::string> read_feature_names(const std::string& path);

}  // namespace ostra
