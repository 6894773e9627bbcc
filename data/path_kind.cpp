#include <dirent.h>

#include <cerrno>

#include "data/problem.h"

namespace ostra {

int isFile(const char* path) {
  DIR* dir = opendir(path);
  if (dir != nullptr) {
    closedir(dir);
    return 0;
  }
  return errno == ENOTDIR ? 1 : -1;
}

}  // namespace ostra
