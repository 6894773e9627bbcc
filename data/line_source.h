// Streams the lines of a file through one growing block buffer, counting
// them: the line source of the data reader, of ostraprep's readers and of
// the transform file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ostra {

// Longest line the reader accepts, newline excluded.
constexpr long kMaxLineLength = 99999999;

// How a program names the place of a fault: the start of its message,
// "where" for a line, for a line that is too long and for a read error.
struct LinePlaces {
  std::string (*line)(const std::string& path, long line);
  std::string (*read_error)(const std::string& path, long line);
};

// A line: [begin, end) without its newline or the CR before it; *end is
// writable, set to NUL and followed by at least 8 readable bytes. last: the
// file ended before a newline.
struct Line {
  char* begin = nullptr;
  char* end = nullptr;
  bool last = false;
};

// A CR that ends the file's last line, after which no newline came, belongs
// to the line end as well: drops it from line.
inline void drop_final_cr(Line& line) {
  if (line.last && line.end != line.begin && line.end[-1] == '\r') *--line.end = '\0';
}

class LineSource {
 public:
  // Reads file, already open, which it closes at the end; path names it in
  // messages. A line longer than kMaxLineLength or a read error throws an
  // InputError whose message starts with the place the program gives.
  LineSource(std::string path, std::FILE* file, LinePlaces places);

  // The next line; false once the file is used up. A last line without a
  // newline counts when it is not empty.
  bool next(Line& line);

  // 1-based number of the line last returned (0 before the first).
  long line() const { return line_; }
  const std::string& path() const { return path_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void refill();

  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
  LinePlaces places_;
  std::vector<char> buf_;
  size_t block_;
  size_t pos_ = 0;
  size_t fill_ = 0;
  bool eof_ = false;
  long line_ = 0;
};

}  // namespace ostra
