// An output file that appears under its name only when complete: written to
// NAME.tmp-XXXXXX in the same directory and renamed by commit(). Destroyed
// without commit() it removes the temporary file, leaving any existing file
// of the name untouched.
#pragma once

#include <string>
#include <vector>

namespace ostra {

class OutputFile {
 public:
  explicit OutputFile(const std::string& path);  // throws when it cannot create
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Room for at least n more bytes at the returned pointer; advance() then
  // records how many were used.
  char* reserve(size_t n) {
    if (buf_.size() - used_ < n) flush_for(n);
    return buf_.data() + used_;
  }
  void advance(size_t n) { used_ += n; }
  void write(const char* data, size_t n);

  // Writes what is buffered, closes and renames; throws on any failure.
  void commit();

 private:
  void flush_for(size_t n);
  void flush();
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  std::vector<char> buf_;
  size_t used_ = 0;
};

}  // namespace ostra
