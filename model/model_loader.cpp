// The model loader: reads a binary model directory or a readable text model
// into a StaticModel with per-feature (class, weight) lists in one store.
//
// Every value read is checked before it is used. A count is compared with the
// bytes left in its file before anything is allocated from it, indices are
// compared with K and D before they address a list, and a file that ends early
// is reported rather than read past. Any fault raises an InputError with one
// line "<file>[:<line>]: <what is wrong>", which the programs print before
// they exit with status 1: a damaged model must not give a silently wrong
// accuracy.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "input_error.h"
#include "model_store.h"
#include "problem.h"
#include "run_record.h"

namespace ostra {

namespace {

// Longest word (keyword, name or text entry) the loader accepts.
constexpr long kMaxWordLength = 99999999;
// Bytes of one (feature, weight) pair and of a record's class and count.
constexpr long long kPairBytes = 12;
constexpr long long kRecordHeadBytes = 8;

[[noreturn]] void fail(const std::string& where, const std::string& what,
                       InputErrorKind kind = InputErrorKind::content) {
  throw InputError(kind, where + ": " + what);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Opens path for reading and returns its size in bytes. A directory opens as
// a stream on Linux but reads as empty, so it is refused here explicitly.
long long openInput(const std::string& path, std::ifstream& in,
                    std::ios::openmode mode) {
  in.open(path, mode);
  if (!in)
    fail(path, std::string("cannot be opened (") + std::strerror(errno) + ")",
         InputErrorKind::file);
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    fail(path, std::string("cannot be read (") + std::strerror(errno) + ")",
         InputErrorKind::file);
  if (S_ISDIR(st.st_mode))
    fail(path, "is a directory, not a model file", InputErrorKind::file);
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  in.seekg(0, std::ios::beg);
  if (!in || size < 0)
    fail(path, "cannot be read (size unknown)", InputErrorKind::file);
  return size;
}

// Reads white-space-separated words from a text file, tracking the line of
// the last word and the number of bytes consumed so that counts can be
// compared with what the rest of the file can hold.
struct WordReader {
  std::string file;
  std::ifstream in;
  long long size = 0;
  long long pos = 0;
  long line = 1;       // line of the word last read
  long next_line = 1;  // line at the current position
  std::string word;    // the work buffer: every word read passes through it

  explicit WordReader(const std::string& path) : file(path) {
    size = openInput(path, in, std::ios::in);
  }

  long long remaining() const { return size - pos; }
  std::string where() const { return file + ":" + std::to_string(line); }

  // Reads the next word into `word`; false at the end of the file.
  bool next() {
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
        fail(where(), "word longer than " + std::to_string(kMaxWordLength) + " characters");
      word.push_back(static_cast<char>(ch));
      ch = buf->sbumpc();
    }
    if (ch != EOF) {
      ++pos;
      if (ch == '\n') ++next_line;
    } else if (pos < size) {
      fail(file,
           "read error after " + std::to_string(pos) + " of " +
               std::to_string(size) + " bytes",
           InputErrorKind::file);
    }
    return !word.empty();
  }

  // Reads a word that must be there; `what` names it for the message.
  void expect(const std::string& what) {
    if (!next()) fail(file, "file ends before " + what);
  }

  // Reads a count: a whole decimal integer from 0 to INT_MAX.
  int count(const std::string& what) {
    expect(what);
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
      fail(where(), "expected " + what + " (an integer), found " + quoted(word));
    if (v < 0) fail(where(), "negative " + what + " " + word);
    return static_cast<int>(v);
  }
};

// D lists cost D offsets (and a binary model D counts) whatever the files
// hold, so D is checked before they are made: a text model must hold a count
// per feature, and a binary model's D must fit this machine's memory.
void checkFeatureCount(WordReader& in, const StaticModel& model, bool text) {
  if (text) {
    // Every feature line holds at least its count and a separator.
    if (2LL * model.D - 1 > in.remaining())
      fail(in.where(), "feature count " + std::to_string(model.D) + " needs at least " +
                           std::to_string(2LL * model.D - 1) + " more bytes, " +
                           std::to_string(in.remaining()) + " remain");
  } else {
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long page_size = sysconf(_SC_PAGE_SIZE);
    const long long need = static_cast<long long>(model.D) * (sizeof(int64_t) + sizeof(int));
    if (pages > 0 && page_size > 0 && need / page_size > pages)
      fail(in.where(), "feature count " + std::to_string(model.D) + " needs " +
                           std::to_string(need) + " bytes, more than this machine's memory");
  }
}

// The header shared by the meta file and the text model: K, the K names, D.
// Keywords are read as words and not compared. The feature lists are made by
// the caller once the rest of its header has been read, so that a damaged
// header is refused before D lists are allocated.
void readHeader(WordReader& in, StaticModel& model) {
  in.expect("the \"nr_class\" keyword");
  model.K = in.count("class count");
  in.expect("the \"label\" keyword");
  // Names are appended as they are read, so a K larger than the file holds
  // ends at the end of the file, never in an allocation.
  for (int i = 0; i < model.K; ++i) {
    if (!in.next())
      fail(in.file, "file ends after " + std::to_string(i) + " of " +
                        std::to_string(model.K) + " class names");
    model.label_name_list.push_back(in.word);
  }
  model.index_names();
  in.expect("the \"nr_feature\" keyword");
  model.D = in.count("feature count");
}

// Reads the class records of one model file. In the first pass (counting)
// only the pairs per feature are counted into per_feature, so that the store
// can be made at its exact size; the second pass fills list j's slots,
// per_feature[j] of them filled so far. Both passes check every record.
void readModelFile(const std::string& name, StaticModel& model,
                   std::vector<int>& record_file, int file_number, SparseVec& pairs,
                   std::vector<int>& per_feature, bool counting) {
  std::ifstream in;
  const long long size = openInput(name, in, std::ios::in | std::ios::binary);
  long long left = size;
  while (left > 0) {
    const long long start = size - left;
    const auto fail = [&](const std::string& what,
                          InputErrorKind kind = InputErrorKind::content) {
      ostra::fail(name + ": byte " + std::to_string(start), what, kind);
    };
    if (left < kRecordHeadBytes)
      fail("record cut short (" + std::to_string(left) +
           " bytes left, a record needs at least 8)");
    int32_t c = 0;
    if (!in.read(reinterpret_cast<char*>(&c), sizeof c)) fail("read error", InputErrorKind::file);
    if (c < 0 || c >= model.K)
      fail("class index " + std::to_string(c) + " outside 0.." + std::to_string(model.K - 1));
    const auto rec = [c] { return "record of class " + std::to_string(c); };
    if (record_file[c] >= 0)
      fail("second " + rec() + " (the first is in model." + std::to_string(record_file[c]) + ")");
    record_file[c] = file_number;
    // The body codec reads in bounded chunks, so a damaged count fails the
    // stream at the end of the file instead of allocating from the count.
    if (!(in >> pairs)) {
      in.clear();
      in.seekg(start + 4);
      int32_t m = 0;
      if (!in.read(reinterpret_cast<char*>(&m), sizeof m))
        fail(rec() + ": read error", InputErrorKind::file);
      if (m < 0) fail(rec() + ": negative count " + std::to_string(m));
      fail(rec() + " cut short: " + std::to_string(m) + " pairs need " +
           std::to_string(m * kPairBytes) + " bytes, " +
           std::to_string(left - kRecordHeadBytes) + " remain");
    }
    for (const auto& [j, v] : pairs) {
      if (j < 0 || j >= model.D)
        fail(rec() + ": feature index " + std::to_string(j) + " outside 0.." +
             std::to_string(model.D - 1));
      int& filled = per_feature[j];
      if (counting) {
        ++filled;
        continue;
      }
      const WeightList list = model.w[j];
      // Records of one class are unique, so a class already at the end of list
      // j can only come from this record.
      if (filled > 0 && list[filled - 1].cls == c)
        fail(rec() + ": feature index " + std::to_string(j) + " occurs twice");
      if (!std::isfinite(v))
        fail(rec() + ": weight " + std::to_string(v) + " of feature " + std::to_string(j) +
             " is not a finite number");
      if (filled == static_cast<int>(list.size()))
        fail("the file changed while it was read", InputErrorKind::file);
      model.w.set(j, filled++, c, v);
    }
    left -= kRecordHeadBytes + static_cast<long long>(pairs.size()) * kPairBytes;
  }
}

StaticModel readBinary(const std::string& dir) {
  StaticModel model;
  int num_files = 0;
  {
    WordReader meta(dir + "/meta");
    readHeader(meta, model);
    meta.expect("the \"num_files\" keyword");
    num_files = meta.count("model file count");
    checkFeatureCount(meta, model, false);
  }
  std::cerr << "num_model_files=" << num_files << std::endl;
  RunRecord record;
  const bool recorded = check_run_finished(dir, record);
  std::vector<int> record_file(model.K, -1);  // class -> file holding its record
  SparseVec pairs;  // one record's body; keeps its storage between records
  // Lists grown by appending would hold up to twice their pairs; two passes
  // over the files give the store its exact size.
  std::vector<int> per_feature(model.D, 0);
  for (int f = 0; f < num_files; ++f)
    readModelFile(dir + "/model." + std::to_string(f), model, record_file, f, pairs, per_feature,
                  true);
  model.w = FeatureLists(per_feature);
  std::fill(per_feature.begin(), per_feature.end(), 0);
  record_file.assign(model.K, -1);
  for (int f = 0; f < num_files; ++f)
    readModelFile(dir + "/model." + std::to_string(f), model, record_file, f, pairs, per_feature,
                  false);
  for (int j = 0; j < model.D; ++j)
    if (per_feature[j] != static_cast<int>(model.w[j].size()))
      fail(dir, "a model file changed while it was read", InputErrorKind::file);
  // A class without a record (an interrupted or concurrent training run, a
  // lost file, another model's meta file) would score as if it never fired.
  const auto first_missing = std::find(record_file.begin(), record_file.end(), -1);
  if (first_missing != record_file.end()) {
    const long missing = std::count(first_missing, record_file.end(), -1);
    fail(dir, std::to_string(missing) + " of " + std::to_string(model.K) +
                  " classes have no record in the model files, the first is " +
                  quoted(model.label_name_list[first_missing - record_file.begin()]) +
                  "; the model is incomplete");
  }
  // Sound files may still be another run's (a meta file copied in).
  if (recorded) check_run_files(dir, num_files, record);
  else std::cerr << unrecorded_warning(dir) << std::flush;
  return model;
}

StaticModel readText(const std::string& path) {
  StaticModel model;
  WordReader in(path);
  readHeader(in, model);
  checkFeatureCount(in, model, true);
  std::vector<int> last_feature(model.K, -1);  // class -> last feature it was seen on
  const int step = model.D >= 100 ? model.D / 100 : 1;
  std::vector<ClassWeight> list;  // the current feature's entries
  for (int j = 0; j < model.D; ++j) {
    if (j % step == 0) std::cerr << '.';
    const std::string what = "entry count of feature " + std::to_string(j);
    const int m = in.count(what);
    // Every entry holds at least its ':' and a separator.
    if (2LL * m - 1 > in.remaining())
      fail(in.where(), "feature " + std::to_string(j) + " announces " + std::to_string(m) +
                           " entries, more than the " + std::to_string(in.remaining()) +
                           " remaining bytes can hold");
    list.resize(m);
    for (int i = 0; i < m; ++i) {
      if (!in.next())
        fail(in.file, "file ends in feature " + std::to_string(j) + " after " +
                          std::to_string(i) + " of " + std::to_string(m) + " entries");
      const std::vector<std::string> piece = split(in.word, ':');
      if (in.word.find(':') == std::string::npos)
        fail(in.where(), "entry " + quoted(in.word) + " has no \":\"");
      if (piece.size() != 2)
        fail(in.where(), "entry " + quoted(in.word) + " is not class:weight");
      errno = 0;
      char* end = nullptr;
      const long c = std::strtol(piece[0].c_str(), &end, 10);
      if (end == piece[0].c_str() || *end != '\0' || errno == ERANGE)
        fail(in.where(), "entry " + quoted(in.word) + ": class index is not an integer");
      if (c < 0 || c >= model.K)
        fail(in.where(), "entry " + quoted(in.word) + ": class index outside 0.." +
                             std::to_string(model.K - 1));
      const double v = std::strtod(piece[1].c_str(), &end);
      if (end == piece[1].c_str() || *end != '\0')
        fail(in.where(), "entry " + quoted(in.word) + ": weight is not a number");
      if (!std::isfinite(v))
        fail(in.where(), "entry " + quoted(in.word) + ": weight is not a finite number");
      if (last_feature[c] == j)
        fail(in.where(), "class " + std::to_string(c) + " occurs twice in feature " +
                             std::to_string(j));
      last_feature[c] = j;
      list[i] = {static_cast<int>(c), v};
    }
    model.w.push_list(list);
  }
  std::cerr << std::endl;
  return model;
}

}  // namespace

StaticModel readModel(const char* path, bool is_binary) {
  return is_binary ? readBinary(path) : readText(path);
}

}  // namespace ostra
