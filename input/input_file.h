// The input files (data, label, transform, prediction and names files) as
// line sources, with faults named "path:line: what".
#pragma once

#include <string>

#include "data/line_source.h"

namespace ostra {

// Opens path; throws an InputError when it cannot be opened or is a
// directory.
LineSource open_input_file(const std::string& path);

// Sets [*begin, *end) to the next line, as LineSource::next gives it and
// with a CR before the end of the file dropped too; false once the file is
// used up.
bool next_line(LineSource& source, char** begin, char** end);

// "path:line: what", the form of every data error, for the line last read.
std::string where(const LineSource& source, const std::string& what);

}  // namespace ostra
