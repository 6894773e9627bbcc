#include "line_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "input_error.h"

namespace ostra {

namespace {
constexpr size_t kBlock = size_t{1} << 22;
// Room for the NUL after a line and for 8-byte reads starting inside it.
constexpr size_t kPad = 16;
// The reader's own limit, so that what is written here reads back.
constexpr size_t kMaxLine = 99999999;
}  // namespace

LineSource::LineSource(const std::string& path)
    : path_(path), file_(std::fopen(path.c_str(), "rb")), block_(kBlock) {
  if (!file_)
    throw InputError(InputErrorKind::file,
                     "cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  if (fstat(fileno(file_.get()), &st) == 0 && S_ISDIR(st.st_mode))
    throw InputError(InputErrorKind::file, "cannot read " + path + ": it is a directory");
  // Small files (tests) need no large buffer.
  if (fstat(fileno(file_.get()), &st) == 0 && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) < kBlock)
    block_ = std::max<size_t>(static_cast<size_t>(st.st_size) + 1, 4096);
  buf_.resize(block_ + kPad);
}

std::string LineSource::where(const std::string& what) const {
  return path_ + ":" + std::to_string(line_) + ": " + what;
}

bool LineSource::next(char** begin, char** end) {
  for (;;) {
    char* start = buf_.data() + pos_;
    char* nl = static_cast<char*>(std::memchr(start, '\n', fill_ - pos_));
    const size_t length = nl != nullptr ? static_cast<size_t>(nl - start) : fill_ - pos_;
    if (length > kMaxLine) {
      ++line_;
      throw InputError(InputErrorKind::content,
                       where("line longer than " + std::to_string(kMaxLine) + " characters"));
    }
    if (nl != nullptr || eof_) {
      if (nl == nullptr && length == 0) return false;
      ++line_;
      *begin = start;
      *end = start + length;
      if (*end != *begin && (*end)[-1] == '\r') --*end;
      **end = '\0';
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
      throw InputError(InputErrorKind::file,
                       path_ + ": read error: " + std::strerror(errno));
    eof_ = true;
  }
}

}  // namespace ostra
