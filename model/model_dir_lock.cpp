#include "model/model_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ostra {

namespace {

std::string reason_of(int err) { return std::error_code(err, std::generic_category()).message(); }

constexpr const char* kWriterText = "model writer\n";

// Who the holder of the lock file's lock says it is; a training run when
// the file says nothing else (a run of an earlier version wrote nothing).
const char* holder_named_in(int fd) {
  char text[32] = {0};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n > 0 && std::strcmp(text, kWriterText) == 0)
    return "a model being saved into it (ostramodel prune, or a save from Python)";
  return "another training run";
}

}  // namespace

ModelDirLock::~ModelDirLock() {
  if (fd_ < 0) return;
  // The holder's name goes with its lock: a later holder that names nobody
  // (a training run of an earlier version) must not be taken for it.
  if (ftruncate(fd_, 0) != 0) {
    // Nothing to do: the next holder overwrites it.
  }
  close(fd_);
}

std::string ModelDirLock::take(const std::string& dir, Holder holder) {
  const std::string lock = dir + "/" + kLockFile;
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot create lock file " + lock + ": " + reason_of(errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    const std::string holder_name = err == EWOULDBLOCK ? holder_named_in(fd) : "";
    close(fd);
    if (err == EWOULDBLOCK)
      return "model directory " + dir + " is in use: " + holder_name + " holds the lock on " +
             lock;
    return "cannot lock " + lock + ": " + reason_of(err);
  }
  // Only the holder writes the file; what it says is a courtesy to the
  // next writer's message, so a failure to say it is not a fault.
  const char* text = holder == Holder::model_writer ? kWriterText : "";
  if (ftruncate(fd, 0) == 0 && *text != '\0') {
    const ssize_t written = pwrite(fd, text, std::strlen(text), 0);
    (void)written;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return "";
}

}  // namespace ostra
