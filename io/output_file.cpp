#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "io/file_identity.h"

namespace ostra {

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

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

// Creates a new file from path_template (ending in XXXXXX, replaced by
// mkstemp) and returns its open descriptor, or -1 with errno set. The file
// gets the mode of any new file of this process (0666 under the umask), not
// mkstemp's private 0600, so the finished output is readable as usual.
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

void default_wording(const OutputFailure& f) {
  const std::string reason = std::strerror(f.err);
  if (f.step == OutputStep::create)
    throw std::runtime_error("cannot create " + f.path + ".tmp-XXXXXX: " + reason);
  if (f.step == OutputStep::spool_create)
    throw std::runtime_error("cannot create a temporary file for " + f.path + ": " + reason);
  throw std::runtime_error("cannot write " + f.path + ": " + reason);
}

// An anonymous file: beside the target, so that it shares its file system,
// or in the system's temporary directory. Unlinked at once, so that no run,
// however it ends, leaves it behind. -1 with errno set on failure.
int open_spool(const std::string& path, bool beside) {
  if (!beside) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return -1;
    const int fd = ::dup(::fileno(f));
    const int err = errno;
    std::fclose(f);
    errno = err;
    return fd;
  }
  std::string name = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const OutputOptions& options)
    : path_(path), options_(options), buf_(kBufferSize), stream_(this) {
  setp(buf_.data(), buf_.data() + buf_.size());
  stream_.exceptions(std::ios::badbit);
  if (options_.dash_is_standard_output && path == "-") {
    fd_ = STDOUT_FILENO;
    owns_fd_ = false;
    in_place_ = true;
    // The C library's buffer for standard output: text reaches a pipe's
    // reader, and a failure shows, after as many bytes as it would with
    // printf.
    struct stat st;
    buf_.resize(fstat(fd_, &st) == 0 && st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize)
                                                          : BUFSIZ);
    setp(buf_.data(), buf_.data() + buf_.size());
  } else if (special_file_kind(path.c_str()) != nullptr) {
    // Neither a regular file nor a directory (a directory keeps the rename,
    // which refuses to replace it). A FIFO opens once a reader has it open,
    // as a shell's redirection does.
    in_place_ = true;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail(OutputStep::open, errno);
  } else {
    temp_ = path + ".tmp-XXXXXX";
    fd_ = create_temporary_file(temp_);
    if (fd_ < 0) {
      temp_.clear();
      fail(OutputStep::create, errno);
    }
  }
  if (options_.header_last) {
    spool_ = open_spool(path, !in_place_);
    if (spool_ < 0) {
      // No destructor runs for a constructor that throws.
      const int err = errno;
      release();
      fail(OutputStep::spool_create, err);
    }
    spooling_ = true;
  }
}

OutputFile::~OutputFile() {
  if (!committed_ && in_place_ && !spooling_ && write_error_ == 0) {
    const char* p = pbase();
    write_all(fd_, p, static_cast<size_t>(pptr() - p));
  }
  release();
}

void OutputFile::release() {
  if (spool_ >= 0) ::close(spool_);
  spool_ = -1;
  if (fd_ >= 0 && owns_fd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool OutputFile::write_all(int fd, const char* data, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t got = ::write(fd, data + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

void OutputFile::fail(OutputStep step, int err) {
  const OutputFailure failure{step, path_, err, in_place_};
  (options_.wording != nullptr ? options_.wording : default_wording)(failure);
  default_wording(failure);  // a wording that returned
  throw std::logic_error("unreachable");
}

void OutputFile::flush() {
  char* const begin = pbase();
  const size_t n = static_cast<size_t>(pptr() - begin);
  setp(buf_.data(), buf_.data() + buf_.size());
  if (n == 0 || write_error_ != 0) return;
  if (!write_all(spooling_ ? spool_ : fd_, begin, n)) {
    if (!options_.write_errors_at_commit) fail(OutputStep::write, errno);
    write_error_ = errno;
  }
}

void OutputFile::make_room(size_t n) {
  flush();
  if (buf_.size() < n) {
    buf_.resize(n);
    setp(buf_.data(), buf_.data() + buf_.size());
  }
}

void OutputFile::write(const char* data, size_t n) {
  while (n > 0) {
    if (pptr() == epptr()) flush();
    const size_t take = std::min(n, static_cast<size_t>(epptr() - pptr()));
    std::memcpy(pptr(), data, take);
    pbump(static_cast<int>(take));
    data += take;
    n -= take;
  }
}

int OutputFile::overflow(int c) {
  flush();
  if (c != traits_type::eof()) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputFile::xsputn(const char* data, std::streamsize n) {
  write(data, static_cast<size_t>(n));
  return n;
}

void OutputFile::copy_spool() {
  spooling_ = false;
  if (::lseek(spool_, 0, SEEK_SET) != 0) fail(OutputStep::spool_read, errno);
  std::vector<char> chunk(kBufferSize);
  for (;;) {
    const ssize_t got = ::read(spool_, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(OutputStep::spool_read, errno);
    }
    if (got == 0) break;
    write(chunk.data(), static_cast<size_t>(got));
  }
  ::close(spool_);
  spool_ = -1;
}

void OutputFile::commit(std::string_view header) {
  if (!header.empty() && !options_.header_last)
    throw std::logic_error("a header is written last only in the header-last mode");
  if (spooling_) {
    flush();
    if (write_error_ != 0) fail(OutputStep::write, write_error_);
    write(header);
    copy_spool();
  }
  // The last of the buffer goes with the close: for standard output, where
  // nothing is closed, it is the step that can still fail.
  const char* const begin = pbase();
  const size_t n = static_cast<size_t>(pptr() - begin);
  setp(buf_.data(), buf_.data() + buf_.size());
  if (write_error_ != 0) fail(OutputStep::write, write_error_);
  if (!write_all(fd_, begin, n)) fail(OutputStep::close, errno);
  committed_ = true;
  if (owns_fd_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(OutputStep::close, errno);
  }
  if (temp_.empty()) return;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(OutputStep::rename, errno);
  temp_.clear();
}

}  // namespace ostra
