// Temporary output files: removed unless committed, also when an error
// unwinds the run.
#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "temporary_file.h"

namespace ostra {

namespace {

std::runtime_error failure(const std::string& path, const std::string& what) {
  return std::runtime_error("output file " + path + ": " + what);
}

}  // namespace

std::FILE* open_scratch_beside(const std::string& path) {
  if (path == "-") {
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
      throw std::runtime_error(std::string("cannot create a temporary file: ") + std::strerror(errno));
    return f;
  }
  std::string name = path + ".tmp-XXXXXX";
  // mkstemp replaces the X's in place, so name must be writable and afterwards holds the path to
  // unlink.
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw failure(path, std::string("no temporary file beside it (") + std::strerror(errno) + ")");
  ::unlink(name.c_str());
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    // Saved because close may change errno before the message is built.
    const int err = errno;
    ::close(fd);
    throw failure(path, std::string("no temporary file beside it (") + std::strerror(err) + ")");
  }
  return f;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  // temp_ stays empty for standard output, which tells commit and the destructor that there is no
  // file to rename, close or remove.
  if (path == "-") {
    stream_ = stdout;
    return;
  }
  temp_ = path + ".tmp-XXXXXX";
  const int fd = create_temporary_file(temp_);
  if (fd < 0) throw failure(path, std::string("cannot be created (") + std::strerror(errno) + ")");
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    ::close(fd);
    throw failure(path, std::string("cannot be opened (") + std::strerror(errno) + ")");
  }
}

OutputFile::~OutputFile() {
  if (temp_.empty()) return;
  // stream_ is null here when commit closed the file but then failed; the temporary file is still
  // removed.
  if (stream_ != nullptr) std::fclose(stream_);
  ::unlink(temp_.c_str());
}

void OutputFile::write(const char* data, size_t n) {
  if (n > 0 && std::fwrite(data, 1, n, stream_) != n)
    throw failure(path_, std::string("write error (") + std::strerror(errno) + ")");
}

void OutputFile::commit() {
  if (temp_.empty()) {
    // ferror also reports an earlier failed write made directly through stream(), which a
    // successful flush would not show.
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
      throw failure("(standard output)", "write error");
    return;
  }
  std::FILE* f = stream_;
  // fclose ends the stream even when it fails, so the pointer is dropped first to keep the
  // destructor from closing it again.
  stream_ = nullptr;
  // Buffered bytes may reach the file only now, so a full disk can show up here, before the target
  // is replaced.
  if (std::fclose(f) != 0)
    throw failure(path_, std::string("write error (") + std::strerror(errno) + ")");
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw failure(path_, std::string("cannot be renamed into place (") + std::strerror(errno) + ")");
  // Cleared only after the rename succeeds; until then the destructor still removes the temporary
  // file.
  temp_.clear();
}

}  // namespace ostra
