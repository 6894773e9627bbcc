// A data file's refusal that names the file. The reader words the refusal
// of a feature index below 1 as the trainer prints it, with the line alone;
// the programs that read a test file name the file too.
#pragma once

#include <string>
#include <string_view>

#include "io/error.h"

namespace ostra {

// Returns read(); an InputError whose line does not name path is thrown
// again as "data file <path>: <line>".
template <class Read>
auto naming_data_file(const std::string& path, Read read) {
  try {
    return read();
  } catch (const InputError& e) {
    if (std::string_view(e.what()).find(path) != std::string_view::npos) throw;
    throw InputError(e.kind, "data file " + path + ": " + e.what());
  }
}

}  // namespace ostra
