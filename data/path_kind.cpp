/*
 * Classifies a path by trying opendir, so an unreadable directory gives -1.
 */
#include "data/path_kind.h"

#include <dirent.h>

#include <cerrno>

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
