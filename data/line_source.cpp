#include "data/line_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/error.h"

namespace ostra {

namespace {
constexpr size_t kBlock = size_t{1} << 22;
// Room for the NUL after a line and for 8-byte reads starting inside it.
constexpr size_t kPad = 16;
}  // namespace

LineSource::LineSource(std::string path, std::FILE* file, LinePlaces places)
    : path_(std::move(path)), file_(file), places_(places), block_(kBlock) {
  // A file's first block need not be larger than the file: small files
  // (tests, fuzzing) then cost no large zero-filled buffer.
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) < kBlock)
    block_ = std::max<size_t>(static_cast<size_t>(st.st_size) + 1, 4096);
  buf_.resize(block_ + kPad);
}

bool LineSource::next(Line& line) {
  for (;;) {
    char* start = buf_.data() + pos_;
    char* nl = static_cast<char*>(std::memchr(start, '\n', fill_ - pos_));
    // Checked whether or not the newline is already in the buffer, which
    // grows past the limit before it gives up.
    const size_t length = nl != nullptr ? static_cast<size_t>(nl - start) : fill_ - pos_;
    if (length > static_cast<size_t>(kMaxLineLength))
      throw InputError(InputErrorKind::content, places_.line(path_, line_ + 1) +
                                                    ": line longer than " +
                                                    std::to_string(kMaxLineLength) + " characters");
    if (nl != nullptr || eof_) {
      if (nl == nullptr && length == 0) return false;
      ++line_;
      line.begin = start;
      // A CR before the line feed belongs to the line end, so that CR LF
      // files read as LF files.
      const bool crlf = nl != nullptr && length > 0 && start[length - 1] == '\r';
      line.end = start + length - (crlf ? 1 : 0);
      *line.end = '\0';
      line.last = nl == nullptr;
      pos_ += length + (nl != nullptr ? 1 : 0);
      return true;
    }
    refill();
  }
}

void LineSource::refill() {
  // Keep the unfinished line at the front and make room behind it.
  const size_t rest = fill_ - pos_;
  std::memmove(buf_.data(), buf_.data() + pos_, rest);
  pos_ = 0;
  fill_ = rest;
  if (buf_.size() - kPad - fill_ < block_ / 2) buf_.resize((buf_.size() - kPad) * 2 + kPad);
  const size_t want = buf_.size() - kPad - fill_;
  const size_t got = std::fread(buf_.data() + fill_, 1, want, file_.get());
  fill_ += got;
  // Zero padding keeps 8-byte reads behind a line defined.
  std::memset(buf_.data() + fill_, 0, kPad);
  if (got < want) {
    if (std::ferror(file_.get()))
      throw InputError(InputErrorKind::file, places_.read_error(path_, line_ + 1) +
                                                 ": read error: " + std::strerror(errno));
    eof_ = true;
  }
}

}  // namespace ostra
