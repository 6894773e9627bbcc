// The data file reader.
//
// Lines are read in large blocks; each line is normalised in place (a run of
// spaces counts as one, and a space after a comma is dropped) in one linear
// pass, then split at spaces into label tokens and index:value tokens.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "input_error.h"
#include "number_parse.h"
#include "problem.h"
#include "xc_header.h"

namespace ostra {

int Problem::D = -1;
int Problem::K = -1;
std::vector<std::string> Problem::label_name_list;
std::unordered_map<std::string, int> Problem::label_index_map;

namespace {

[[noreturn]] void fail(const std::string& message,
                       InputErrorKind kind = InputErrorKind::content) {
  throw InputError(kind, message);
}

std::string where(const char* path, long line) {
  return std::string("data file ") + path + " line " + std::to_string(line);
}

// Hands out the lines of a file one at a time. A line is given as a
// NUL-terminated, writable range of the internal buffer.
class LineSource {
 public:
  // A file's first block need not be larger than the file: small files
  // (tests, fuzzing) then cost no large zero-filled buffer.
  LineSource(const char* path, std::FILE* file) : path_(path), file_(file) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && st.st_size >= 0 &&
        static_cast<unsigned long long>(st.st_size) < kBlock)
      block_ = std::max<size_t>(static_cast<size_t>(st.st_size) + 1, 4096);
    buf_.resize(block_ + kPad);
  }

  // Sets [*begin, *end) to the next line without its newline; *end is
  // writable and set to NUL. at_eof tells whether the read met the end of
  // the file before a newline; the line is then empty once the file is used
  // up.
  void next(char** begin, char** end, bool* at_eof, long line_no) {
    for (;;) {
      char* start = buf_.data() + pos_;
      char* nl = static_cast<char*>(std::memchr(start, '\n', fill_ - pos_));
      // Checked whether or not the newline is already in the buffer, which
      // grows past the limit before it gives up.
      const size_t length = nl != nullptr ? static_cast<size_t>(nl - start) : fill_ - pos_;
      if (length > static_cast<size_t>(kMaxLineLength))
        fail(where(path_, line_no) + ": line longer than " +
             std::to_string(kMaxLineLength) + " characters");
      if (nl != nullptr || eof_) {
        *begin = start;
        // A CR before the line feed belongs to the line end, so that CR LF
        // files read as LF files.
        const bool crlf = nl != nullptr && length > 0 && start[length - 1] == '\r';
        *end = start + length - (crlf ? 1 : 0);
        **end = '\0';
        pos_ += length + (nl != nullptr ? 1 : 0);
        *at_eof = nl == nullptr;
        return;
      }
      refill(line_no);
    }
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 22;
  // Room for the NUL after a line and for 8-byte reads starting inside it.
  static constexpr size_t kPad = 16;

  void refill(long line_no) {
    // Keep the unfinished line at the front and make room behind it.
    const size_t rest = fill_ - pos_;
    std::memmove(buf_.data(), buf_.data() + pos_, rest);
    pos_ = 0;
    fill_ = rest;
    if (buf_.size() - kPad - fill_ < block_ / 2)
      buf_.resize((buf_.size() - kPad) * 2 + kPad);
    const size_t want = buf_.size() - kPad - fill_;
    const size_t got = std::fread(buf_.data() + fill_, 1, want, file_);
    fill_ += got;
    if (got < want) {
      if (std::ferror(file_))
        fail(where(path_, line_no) + ": read error: " + std::strerror(errno),
             InputErrorKind::file);
      eof_ = true;
    }
  }

  size_t block_ = kBlock;
  const char* path_;
  std::FILE* file_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t fill_ = 0;
  bool eof_ = false;
};

// Drops a space that follows a space or a comma; returns the new end. Most
// lines need no change: a branch-free count (which the compiler vectorises)
// tells whether this one does.
char* normalise(char* begin, char* end) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(begin);
  const size_t n = static_cast<size_t>(end - begin);
  unsigned drops = 0;
  for (size_t i = 1; i < n; ++i)
    drops |= static_cast<unsigned>(u[i] == ' ') &
             (static_cast<unsigned>(u[i - 1] == ' ') |
              static_cast<unsigned>(u[i - 1] == ','));
  if (drops == 0) return end;
  char* out = begin;
  for (char* p = begin; p != end; ++p) {
    if (*p == ' ' && out != begin && (out[-1] == ' ' || out[-1] == ','))
      continue;
    *out++ = *p;
  }
  *out = '\0';
  return out;
}

// The model files separate label names by white space, so a name holding
// any other white space than a blank (which already ends a token) could be
// written but never read back. Returns the first such character, or 0.
char model_breaking_space(const std::string& name) {
  for (const char c : name)
    if (c == '\t' || c == '\r' || c == '\v' || c == '\f') return c;
  return 0;
}

std::string describe_space(char c) {
  switch (c) {
    case '\t': return "a tab (\\t)";
    case '\r': return "a carriage return (\\r)";
    case '\v': return "a vertical tab (\\v)";
    default: return "a form feed (\\f)";
  }
}

// A file in the repository's XC form read as our data format would train
// on its header line as an instance: say so once, before it is read.
void warnIfXcHeader(const std::string& path, const char* begin, const char* end) {
  if (!looks_like_xc_header(begin, end)) return;
  std::cerr << "warning: line 1 of data file " << path
            << " looks like the header \"N D L\" of the XC form and is read as an instance; "
               "convert the file with ostraprep --from xc (ostrapredict and ostraeval read it "
               "with --from xc)"
            << std::endl;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

struct DataFileReader::Impl {
  Impl(const char* path_in, bool add_bias_in)
      : path(path_in), add_bias(add_bias_in), file(std::fopen(path_in, "rb")) {
    if (!file)
      fail(std::string("cannot open data file ") + path + ": " +
               std::strerror(errno),
           InputErrorKind::file);
    lines = std::make_unique<LineSource>(path.c_str(), file.get());
  }

  size_t readBlock(Problem& problem, size_t max_rows);

  std::string path;
  bool add_bias;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::unique_ptr<LineSource> lines;
  long line_no = 1;
  long largest = -1;
  bool done = false;
  SparseVec features;
  std::vector<int> classes;
  std::string name;
};

size_t DataFileReader::Impl::readBlock(Problem& problem, size_t max_rows) {
  const char* path = this->path.c_str();
  const size_t rows_before = problem.data.size();
  char* begin;
  char* end;
  bool at_eof;
  while (!done && problem.data.size() - rows_before < max_rows) {
    lines->next(&begin, &end, &at_eof, line_no);
    end = begin + std::strlen(begin);  // a NUL ends the line's text
    if (line_no == 1) warnIfXcHeader(this->path, begin, end);
    if (at_eof && end - begin < 2) {
      done = true;
      break;
    }
    end = normalise(begin, end);

    features.clear();
    classes.clear();
    if (add_bias) features.emplace_back(0, 1.0);
    bool in_features = false;
    char* tok = begin;
    while (tok < end) {
      // Most tokens are plain features; a label never holds a colon, so a
      // token the fast path accepts is a feature wherever it stands.
      long index;
      double value;
      if (const char* plain = number_parse::plain_feature(tok, &index, &value);
          plain != nullptr && index >= 1) {
        in_features = true;
        if (index > largest) largest = index;
        features.emplace_back(static_cast<int>(index), value);
        tok = const_cast<char*>(plain) + 1;
        continue;
      }
      char* tok_end = static_cast<char*>(std::memchr(tok, ' ', end - tok));
      if (tok_end == nullptr) tok_end = end;
      *tok_end = '\0';
      char* colon = static_cast<char*>(std::memchr(tok, ':', tok_end - tok));
      if (!in_features && colon == nullptr) {
        // A label token: comma-separated names, empty names ignored.
        char* piece = tok;
        while (piece < tok_end) {
          char* comma =
              static_cast<char*>(std::memchr(piece, ',', tok_end - piece));
          if (comma == nullptr) comma = tok_end;
          if (comma != piece) {
            name.assign(piece, comma);
            auto found = Problem::label_index_map.find(name);
            if (found != Problem::label_index_map.end()) {
              classes.push_back(found->second);
            } else {
              // Checked once, when the name first appears.
              if (const char c = model_breaking_space(name); c != 0)
                fail(where(path, line_no) + ": label name holds " + describe_space(c) +
                     ", which a model file cannot hold");
              const int index = static_cast<int>(Problem::label_index_map.size());
              Problem::label_index_map.emplace(name, index);
              classes.push_back(index);
            }
          }
          piece = comma + 1;
        }
      } else if (tok != tok_end) {
        in_features = true;
        // "index:value"; text after a second colon is ignored. A token with
        // no colon, or nothing after its only colon, has no value to read.
        if (colon == nullptr || colon + 1 == tok_end)
          fail(where(path, line_no) + ": feature token '" + tok +
               "' is not index:value");
        *colon = '\0';  // ends the index text for the conversion
        index = std::strtol(tok, nullptr, 10);
        value = std::strtod(colon + 1, nullptr);
        // An overflowing value reads as inf; neither it nor nan can train
        // or score anything.
        if (!std::isfinite(value))
          fail(where(path, line_no) + ": feature token '" + tok + ":" + (colon + 1) +
               "' has a value that is not a finite number");
        if (index < 1)
          fail("minimum feature index should be 1 (" +
               std::to_string(line_no) + " line)");
        // One more than the index must still be a 32-bit size.
        if (index > INT_MAX - 1)
          fail(where(path, line_no) + ": feature index " + tok +
               " is too large");
        if (index > largest) largest = index;
        features.emplace_back(static_cast<int>(index), value);
      }
      tok = tok_end + 1;
    }
    problem.data.push_back(std::make_unique<SparseVec>(features));
    problem.labels.push_back(classes);
    ++line_no;
  }
  if (std::ferror(file.get()))
    fail(where(path, line_no) + ": read error: " + std::strerror(errno),
         InputErrorKind::file);

  if (largest >= Problem::D) Problem::D = static_cast<int>(largest + 1);
  // The bias feature 0 is in every row read with add_bias, so it must lie
  // inside D even when the file holds no feature token.
  if (add_bias && problem.data.size() > rows_before && Problem::D < 1)
    Problem::D = 1;
  problem.N = static_cast<int>(problem.data.size());
  Problem::K = static_cast<int>(Problem::label_index_map.size());
  Problem::label_name_list.resize(Problem::K);
  for (const auto& [label, index] : Problem::label_index_map)
    Problem::label_name_list[index] = label;
  return problem.data.size() - rows_before;
}

DataFileReader::DataFileReader(const char* path, bool add_bias)
    : impl_(std::make_unique<Impl>(path, add_bias)) {}
DataFileReader::~DataFileReader() = default;

size_t DataFileReader::read_block(Problem& problem, size_t max_rows) {
  return impl_->readBlock(problem, max_rows);
}

void readData(const char* path, Problem& problem, bool add_bias) {
  DataFileReader reader(path, add_bias);
  while (reader.read_block(problem, std::numeric_limits<size_t>::max()) > 0) {
  }
}

}  // namespace ostra
