// The error the reader and the model loader raise for input they refuse (and
// the model directory writer for a file it cannot write).
//
// The message is the one line the programs print ("<file>[ line N]: <what>");
// each program's main catches the error in one place, prints it and exits
// with status 1, so a library caller (the Python module) gets it instead of
// a process that ends.
#pragma once

#include <stdexcept>
#include <string>

namespace ostra {

enum class InputErrorKind {
  file,     // the file cannot be opened or read
  content,  // the file reads, but what it holds is refused
};

struct InputError : std::runtime_error {
  InputError(InputErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind(kind) {}
  InputErrorKind kind;
};

}  // namespace ostra
