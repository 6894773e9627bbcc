// Temporary output files. The reader and the loader still end the process
// with exit() on bad input; the temporary file of a run that ends that way is
// removed by an exit handler, so that no partial output stays behind.
#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

std::mutex pending_mutex;
std::set<std::string>& pendingTemps() {
  static std::set<std::string> temps;
  return temps;
}

void removePendingTemps() {
  std::lock_guard<std::mutex> lock(pending_mutex);
  for (const std::string& t : pendingTemps()) ::unlink(t.c_str());
}

std::runtime_error failure(const std::string& path, const std::string& what) {
  return std::runtime_error("output file " + path + ": " + what);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path == "-") {
    stream_ = stdout;
    return;
  }
  temp_ = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temp_.data());
  if (fd < 0) throw failure(path, std::string("cannot be created (") + std::strerror(errno) + ")");
  {
    std::lock_guard<std::mutex> lock(pending_mutex);
    // The set is made before the handler is registered, so that it is
    // destroyed only after the handler has run.
    pendingTemps().insert(temp_);
    static const bool registered = std::atexit(removePendingTemps) == 0;
    (void)registered;
  }
  // mkstemp makes the file private; an output file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    ::close(fd);
    throw failure(path, std::string("cannot be opened (") + std::strerror(errno) + ")");
  }
}

OutputFile::~OutputFile() {
  if (temp_.empty()) return;
  if (stream_ != nullptr) std::fclose(stream_);
  ::unlink(temp_.c_str());
  std::lock_guard<std::mutex> lock(pending_mutex);
  pendingTemps().erase(temp_);
}

void OutputFile::write(const char* data, size_t n) {
  if (n > 0 && std::fwrite(data, 1, n, stream_) != n)
    throw failure(path_, std::string("write error (") + std::strerror(errno) + ")");
}

void OutputFile::commit() {
  if (temp_.empty()) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
      throw failure("(standard output)", "write error");
    return;
  }
  std::FILE* f = stream_;
  stream_ = nullptr;
  if (std::fclose(f) != 0)
    throw failure(path_, std::string("write error (") + std::strerror(errno) + ")");
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw failure(path_, std::string("cannot be renamed into place (") + std::strerror(errno) + ")");
  std::lock_guard<std::mutex> lock(pending_mutex);
  pendingTemps().erase(temp_);
  temp_.clear();
}
