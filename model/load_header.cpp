// Every value read is checked before it is used: a count is compared with
// the bytes left in its file before anything is allocated from it, and a
// file that ends early is reported rather than read past.
#include "model/load_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/machine.h"

namespace ostra {

namespace loader {

// A directory opens as a stream on Linux but reads as empty, so it is
// refused here explicitly.
long long openInput(const std::string& path, std::ifstream& in, std::ios::openmode mode) {
  in.open(path, mode);
  if (!in) refuse(InputErrorKind::file, path, "cannot be opened ({})", std::strerror(errno));
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    refuse(InputErrorKind::file, path, "cannot be read ({})", std::strerror(errno));
  if (S_ISDIR(st.st_mode)) refuse(InputErrorKind::file, path, "is a directory, not a model file");
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  in.seekg(0, std::ios::beg);
  if (!in || size < 0) refuse(InputErrorKind::file, path, "cannot be read (size unknown)");
  return size;
}

WordReader::WordReader(const std::string& path) : file(path) {
  size = openInput(path, in, std::ios::in);
}

bool WordReader::next() {
  std::streambuf* buf = in.rdbuf();
  int ch = buf->sbumpc();
  while (ch != EOF && std::isspace(static_cast<unsigned char>(ch))) {
    ++pos;
    if (ch == '\n') ++next_line;
    ch = buf->sbumpc();
  }
  word.clear();
  line = next_line;
  while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
    ++pos;
    if (static_cast<long>(word.size()) == kMaxWordLength)
      refuse(InputErrorKind::content, where(), "word longer than {} characters", kMaxWordLength);
    word.push_back(static_cast<char>(ch));
    ch = buf->sbumpc();
  }
  if (ch != EOF) {
    ++pos;
    if (ch == '\n') ++next_line;
  } else if (pos < size) {
    refuse(InputErrorKind::file, file, "read error after {} of {} bytes", pos, size);
  }
  return !word.empty();
}

void WordReader::expect(const std::string& what) {
  if (!next()) refuse(InputErrorKind::content, file, "file ends before {}", what);
}

int WordReader::count(const std::string& what) {
  expect(what);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
    refuse(InputErrorKind::content, where(), "expected {} (an integer), found \"{}\"", what, word);
  if (v < 0) refuse(InputErrorKind::content, where(), "negative {} {}", what, word);
  return static_cast<int>(v);
}

// D lists cost D offsets (and a binary model D counts) whatever the files
// hold, so D is checked before they are made: a text model must hold a count
// per feature, and a binary model's D must fit this machine's memory.
void checkFeatureCount(WordReader& in, const StaticModel& model, bool text) {
  if (text) {
    // Every feature line holds at least its count and a separator.
    if (2LL * model.D - 1 > in.remaining())
      refuse(InputErrorKind::content, in.where(),
             "feature count {} needs at least {} more bytes, {} remain", model.D, 2LL * model.D - 1,
             in.remaining());
  } else {
    const long long need = static_cast<long long>(model.D) * (sizeof(int64_t) + sizeof(int));
    if (exceeds_physical_memory(need))
      refuse(InputErrorKind::content, in.where(),
             "feature count {} needs {} bytes, more than this machine's memory", model.D, need);
  }
}

void readHeader(WordReader& in, StaticModel& model) {
  in.expect("the \"nr_class\" keyword");
  model.K = in.count("class count");
  in.expect("the \"label\" keyword");
  // Names are appended as they are read, so a K larger than the file holds
  // ends at the end of the file, never in an allocation.
  std::vector<long> name_line;
  for (int i = 0; i < model.K; ++i) {
    if (!in.next())
      refuse(InputErrorKind::content, in.file, "file ends after {} of {} class names", i, model.K);
    model.label_name_list.push_back(in.word);
    name_line.push_back(in.line);
  }
  model.index_names();
  // A name twice would make two classes one label: a hit on either counts
  // for both, and the metrics exceed what they can be.
  if (model.distinct_names < model.K)
    for (int c = 0; c < model.K; ++c) {
      const std::string& name = model.label_name_list[c];
      const int first = model.class_of(name);
      if (first != c)
        refuse(InputErrorKind::content, fmt::format("{}:{}", in.file, name_line[c]),
               "class name \"{}\" of class {} repeats that of class {}", name, c, first);
    }
  in.expect("the \"nr_feature\" keyword");
  model.D = in.count("feature count");
}

}  // namespace loader

}  // namespace ostra
