/*
 * Reads a names file into a vector indexed by feature, reporting open, directory and read failures
 * separately.
 */
#include "model/feature_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "io/error.h"

namespace ostra {

std::vector<std::string> read_feature_names(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw InputError(InputErrorKind::file,
                     path + ": cannot be opened (" + std::strerror(errno) + ")");
  // A directory can open as a stream on Linux, so the check above does not catch it.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw InputError(InputErrorKind::file, path + ": is a directory, not a feature names file");
  std::vector<std::string> names(1);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(std::move(line));
  }
  // getline also stops at a plain end of file, which does not set badbit.
  if (in.bad()) throw InputError(InputErrorKind::file, path + ": read error");
  return names;
}

}  // namespace ostra
