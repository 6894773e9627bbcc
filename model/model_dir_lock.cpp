#include "model/model_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ostra {

namespace {

std::string reason_of(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

ModelDirLock::~ModelDirLock() {
  if (fd_ >= 0) close(fd_);
}

std::string ModelDirLock::take(const std::string& dir) {
  const std::string lock = dir + "/" + kLockFile;
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot create lock file " + lock + ": " + reason_of(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK)
      return "model directory " + dir + " is in use: another training run holds the lock on " +
             lock;
    return "cannot lock " + lock + ": " + reason_of(err);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return "";
}

}  // namespace ostra
