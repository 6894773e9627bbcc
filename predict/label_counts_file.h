// A label counts file: the training frequency of each label, one line
// "name count" per label (the name as in the data files, the count a whole
// number of at least 0), for users who keep the counts and not the
// training file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/class_dictionary.h"

namespace ostra {

// Reads the file at path into classes (a dictionary of its own, which
// label_join.h joins to a test file's by name): entry l of the result is
// class l's count, 0 for the ids the file does not name. Throws, naming the
// file and line, on a line that is not "name count", a count that is not a
// whole number from 0, a name given twice, or a file without a line.
std::vector<int64_t> read_label_counts_file(const std::string& path, ClassDictionary& classes);

}  // namespace ostra
