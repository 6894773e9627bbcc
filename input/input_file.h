// The input files (data, label, transform, prediction and names files) as
// line sources, with faults named "path:line: what".
#pragma once

#include <string>

#include "data/line_source.h"
#include "io/error.h"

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

// "path:line", the place of the line last read (line 0 before the first).
std::string place_of(const LineSource& source, long line_offset = 0);

// Refuses the line last read: an InputError of kind content with the line
// "path:line: what", what formatted from its arguments.
template <class... Args>
[[noreturn]] void refuse_line(const LineSource& source, fmt::format_string<Args...> what,
                              Args&&... args) {
  refuse(InputErrorKind::content, place_of(source), what, std::forward<Args>(args)...);
}

}  // namespace ostra
