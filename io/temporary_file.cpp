#include "temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ostra {

namespace {

// The umask without changing it: setting it to read it back would, for a
// moment, give files other threads create (a Python caller's, say) the
// wrong mode. Linux shows it in /proc; elsewhere the set-and-restore pair
// is the only way.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Umask:") {
      std::string octal;
      if (status >> octal) return static_cast<mode_t>(std::strtoul(octal.c_str(), nullptr, 8));
      break;
    }
    status.ignore(1 << 20, '\n');
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

int create_temporary_file(std::string& path_template) {
  const int fd = mkstemp(path_template.data());
  if (fd < 0) return -1;
  if (fchmod(fd, 0666 & ~current_umask()) != 0) {
    const int err = errno;
    close(fd);
    unlink(path_template.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace ostra
