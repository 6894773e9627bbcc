// Streams the lines of a file through one growing block buffer.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ostra {

class LineSource {
 public:
  // Opens path; throws when it cannot be opened.
  explicit LineSource(const std::string& path);

  // Sets [*begin, *end) to the next line without its newline or a CR before
  // it; *end is writable, set to NUL, and followed by at least 8 readable
  // bytes. Returns false once the file is used up. A last line without a
  // newline counts when it is not empty.
  bool next(char** begin, char** end);

  // 1-based number of the line last returned (0 before the first).
  long line() const { return line_; }
  const std::string& path() const { return path_; }

  // "path:line: what", the form of every data error.
  std::string where(const std::string& what) const;

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void refill();

  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::vector<char> buf_;
  size_t block_;
  size_t pos_ = 0;
  size_t fill_ = 0;
  bool eof_ = false;
  long line_ = 0;
};

}  // namespace ostra
