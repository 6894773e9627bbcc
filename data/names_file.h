// Names files: one name a line, line i (from 0) at entry i. The label names
// file of ostrapredict and ostraeval (line i names label index i) and the
// feature names file of ostrapredict --explain and ostramodel top (line j,
// from 1, names feature j) are read by this one reader.
#pragma once

#include <string>
#include <vector>

namespace ostra {

// The lines of the file (a line's trailing carriage return dropped). A
// file that cannot be opened or read, or a directory, throws an InputError
// of kind file: "<what> file <path>: ..." (what: "label names", "feature
// names").
std::vector<std::string> read_names_file(const std::string& path, const char* what);

// A label names file: read_names_file's lines, each a name a prediction line
// can carry and ostraeval can map back, so a name holding a blank, a tab or
// another white space character (which end a prediction), or a name given
// on two lines, is refused with the file and line.
std::vector<std::string> read_label_names(const std::string& path);

// A feature names file as feature indices see it: names[j] for feature j,
// names[0] empty for the bias (feature indices of the data format start at
// 1, and the repository's files, which name 0-based features, fit as they
// are once ostraprep has shifted the features by one).
std::vector<std::string> read_feature_names(const std::string& path);

}  // namespace ostra
