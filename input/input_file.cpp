/*
 * Opens each input file as a LineSource that keeps its path and line number, from which where and
 * place_of build the place named in a fault.
 */
#include "input/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/error.h"

namespace ostra {

namespace {

std::string at_line(const std::string& path, long line) {
  return path + ":" + std::to_string(line);
}

// Ignores the line so that it can stand beside at_line in LinePlaces.
std::string at_file(const std::string& path, long) { return path; }

}  // namespace

LineSource open_input_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw InputError(InputErrorKind::file, "cannot open " + path + ": " + std::strerror(errno));
  LineSource source(path, file, LinePlaces{at_line, at_file});
  // On Linux fopen can open a directory for reading, so one is caught here rather than at the
  // first read.
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
    throw InputError(InputErrorKind::file, "cannot read " + path + ": it is a directory");
  return source;
}

bool next_line(LineSource& source, char** begin, char** end) {
  Line line;
  if (!source.next(line)) return false;
  drop_final_cr(line);
  *begin = line.begin;
  *end = line.end;
  return true;
}

std::string place_of(const LineSource& source, long line_offset) {
  return at_line(source.path(), source.line() + line_offset);
}

std::string where(const LineSource& source, const std::string& what) {
  return at_line(source.path(), source.line()) + ": " + what;
}

}  // namespace ostra
