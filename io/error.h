// The one error every layer raises for what it refuses: a file it cannot
// use, input it will not read, a command line it cannot follow.
//
// The message is the one line the programs print ("<where>: <what>", where
// names the file and line, or the option); each program's frame catches the
// error in one place, prints it and exits with status 1, so a library caller
// (the Python module) gets it instead of a process that ends.
//
// Messages are composed by refuse() with libfmt's format strings (checked
// at compile time), not by chains of std::to_string.
#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ostra {

enum class InputErrorKind {
  file,     // the file cannot be opened, read or written
  content,  // the file reads, but what it holds is refused
  usage,    // the command line asks for what the program cannot do
};

struct InputError : std::runtime_error {
  InputError(InputErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind(kind) {}
  InputErrorKind kind;
};

// "<where>: <what>", or what alone when where is empty; what is formatted
// from its arguments as fmt::format does.
template <class... Args>
std::string error_line(std::string_view where, fmt::format_string<Args...> what, Args&&... args) {
  std::string line = fmt::format(what, std::forward<Args>(args)...);
  if (!where.empty()) line.insert(0, fmt::format("{}: ", where));
  return line;
}

// Throws the InputError of kind with the line error_line(where, what, ...).
template <class... Args>
[[noreturn]] void refuse(InputErrorKind kind, std::string_view where,
                         fmt::format_string<Args...> what, Args&&... args) {
  throw InputError(kind, error_line(where, what, std::forward<Args>(args)...));
}

// "<path> line <line>", the where of a line of a file.
inline std::string line_of(std::string_view path, long long line) {
  return fmt::format("{} line {}", path, line);
}

}  // namespace ostra
