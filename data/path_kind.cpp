#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "problem.h"

namespace ostra {

int isFile(const char* path) {
  DIR* dir = opendir(path);
  if (dir != nullptr) {
    closedir(dir);
    return 0;
  }
  return errno == ENOTDIR ? 1 : -1;
}

const char* special_file_kind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
  return S_ISFIFO(st.st_mode)   ? "a pipe"
         : S_ISCHR(st.st_mode)  ? "a character device"
         : S_ISBLK(st.st_mode)  ? "a block device"
         : S_ISSOCK(st.st_mode) ? "a socket"
                                : "not a regular file";
}

}  // namespace ostra
