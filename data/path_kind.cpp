#include <dirent.h>

#include <cerrno>

#include "problem.h"

int isFile(const char* path) {
  DIR* dir = opendir(path);
  if (dir != nullptr) {
    closedir(dir);
    return 0;
  }
  return errno == ENOTDIR ? 1 : -1;
}
