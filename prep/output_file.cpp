/*
 * Gathers output in a memory buffer and hands it to the temporary file when a reservation does not
 * fit, and once more at the end. Callers reserve, fill and advance, or call write, which does all
 * three. commit() comes last; until it has renamed the file, the destructor still removes it.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "input_error.h"
#include "temporary_file.h"

namespace ostra {

OutputFile::OutputFile(const std::string& path) : path_(path), buf_(size_t{1} << 20) {
  temp_ = path + ".tmp-XXXXXX";
  fd_ = create_temporary_file(temp_);
  if (fd_ < 0) {
    temp_.clear();
    throw InputError(InputErrorKind::file,
                     "cannot create " + path + ".tmp-XXXXXX: " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

void OutputFile::write(const char* data, size_t n) {
  std::memcpy(reserve(n), data, n);
  advance(n);
}

void OutputFile::fail(const std::string& what) {
  throw InputError(InputErrorKind::file, "cannot write " + path_ + ": " + what);
}

void OutputFile::flush() {
  // One write may take only part: of 100 bytes, 60 may go now and 40 next round.
  for (size_t done = 0; done < used_;) {
    const ssize_t n = ::write(fd_, buf_.data() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void OutputFile::flush_for(size_t n) {
  flush();
  // The flush emptied the buffer, so it grows only when n alone exceeds its size.
  if (buf_.size() < n) buf_.resize(n);
}

void OutputFile::commit() {
  flush();
  const int fd = fd_;
  // Given up first, so that the destructor cannot close the descriptor again if close fails.
  fd_ = -1;
  if (close(fd) != 0) fail(std::strerror(errno));
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
  temp_.clear();
}

}  // namespace ostra
