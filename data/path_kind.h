// Whether a path names a directory: the model is a directory or one file.
#pragma once

#include <string>

namespace ostra {

// 0: path opens as a directory; 1: it fails with ENOTDIR; -1: other failure.
// (0 for a directory is the form the model loader's callers test.)
int isFile(const char* path);

// Whether path opens as a directory: isFile(path) == 0, for new code.
inline bool is_directory(const std::string& path) { return isFile(path.c_str()) == 0; }

}  // namespace ostra
