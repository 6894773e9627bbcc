// Fuzz target: any bytes as a data file for readData.
//
// Each input is written to a file and read with readData(add_bias = true)
// into a fresh Problem and a fresh class dictionary. Two outcomes are
// acceptable:
// - the reader rejects the file: an InputError whose message line names the
//   data file or the line;
// - the reader returns: its result must equal what a plain reading of the
//   format gives (reference_read below, a direct transcription of the format
//   with strtol/strtod read as far as they go, and no fast paths), down to
//   the bits of every value, and the reader's warnings.
// The reference also says which files must be rejected; a disagreement in
// either direction is a defect.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

#include "tests/fuzz/fuzz_support.h"
#include "data/problem.h"

namespace ostra {

using namespace fuzz_support;

namespace {

struct Expected {
  bool rejected = false;
  std::vector<SparseVec> rows;
  std::vector<std::vector<int>> labels;
  std::vector<std::string> names;
  int D = 0;
  // Feature tokens read only in part, and the first one as the warning
  // gives it after "data file PATH".
  long partial_tokens = 0;
  std::string first_partial;
};

// Removes the second of two adjacent characters `first`, ' ' until none are
// left, starting over after every change.
void collapse(std::string& s, char first) {
  for (;;) {
    const std::string pair{first, ' '};
    const size_t at = s.find(pair);
    if (at == std::string::npos) return;
    s.erase(at + 1, 1);
  }
}

Expected reference_read(const std::string& bytes) {
  Expected out;
  std::map<std::string, int> index_of;
  long largest = -1;
  size_t pos = 0;
  long line_no = 0;
  for (;;) {
    ++line_no;
    const size_t nl = bytes.find('\n', pos);
    const bool at_eof = nl == std::string::npos;
    std::string line = bytes.substr(pos, at_eof ? std::string::npos : nl - pos);
    pos = at_eof ? bytes.size() : nl + 1;
    if (!at_eof && !line.empty() && line.back() == '\r') line.pop_back();  // CR LF line end
    const bool has_nul = line.find('\0') != std::string::npos;
    line = line.substr(0, line.find('\0'));
    if (at_eof && line.size() < 2) break;
    // A CR that ends the file is a line end too.
    if (at_eof && !has_nul && line.back() == '\r') line.pop_back();
    collapse(line, ' ');
    collapse(line, ',');

    SparseVec row{{0, 1.0}};
    std::vector<int> classes;
    bool in_features = false;
    for (const std::string& tok : ref_split(line, ' ')) {
      if (!in_features && tok.find(':') != std::string::npos) in_features = true;
      if (!in_features) {
        for (const std::string& name : ref_split(tok, ','))
          if (!name.empty()) {
            if (name.find_first_of("\t\r\v\f") != std::string::npos) {
              out.rejected = true;  // the model files could not hold the name
              return out;
            }
            auto it = index_of.emplace(name, static_cast<int>(index_of.size())).first;
            if (it->second == static_cast<int>(out.names.size())) out.names.push_back(name);
            classes.push_back(it->second);
          }
        continue;
      }
      if (tok.empty()) continue;
      // index:value, read as the C library reads numbers: strtol's prefix
      // of the index, strtod's of the value (0 when it holds no number);
      // what either leaves is ignored and counted for the one warning. A
      // token without a colon or a value, an index below 1 or too large and
      // a value that is not finite are rejected.
      const size_t colon = tok.find(':');
      if (colon == std::string::npos || colon + 1 == tok.size()) {
        out.rejected = true;
        return out;
      }
      const char* text = tok.c_str();
      char* index_end = nullptr;
      const long index = std::strtol(text, &index_end, 10);
      if (index < 1 || index > INT_MAX - 1) {
        out.rejected = true;
        return out;
      }
      const char* value_text = text + colon + 1;
      char* value_end = nullptr;
      const double value = std::strtod(value_text, &value_end);
      if (!std::isfinite(value)) {
        out.rejected = true;
        return out;
      }
      const bool missing = value_end == value_text;
      const bool rest = index_end != text + colon || (!missing && value_end != text + tok.size());
      if (rest || missing) {
        if (out.partial_tokens++ == 0) {
          char shortest[32];
          const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
          std::string why = rest ? "text after the number ignored" : "";
          if (missing) why += std::string(why.empty() ? "" : ", ") + "value not a number";
          out.first_partial = " line " + std::to_string(line_no) + ": '" + tok + "' read as " +
                              std::to_string(index) + ":" +
                              std::string(shortest, written.ptr - shortest) + " (" + why + ")";
        }
      }
      largest = std::max(largest, index);
      row.emplace_back(static_cast<int>(index), value);
    }
    out.rows.push_back(row);
    out.labels.push_back(classes);
    if (at_eof) break;
  }
  out.D = static_cast<int>(largest + 1);
  if (!out.rows.empty() && out.D < 1) out.D = 1;
  return out;
}

std::string show(const SparseVec& v) {
  std::ostringstream s;
  s.precision(17);
  for (const auto& [i, x] : v) s << i << ':' << x << ' ';
  return s.str();
}

// The XC header test on its own: the first line (to a line feed, a NUL or
// the end; a CR before the line feed dropped) is two or three runs of
// decimal digits separated by blanks or tabs, and nothing else.
bool first_line_looks_like_xc_header(const std::string& text) {
  const size_t feed = text.find('\n');
  std::string line = text.substr(0, feed);
  if (feed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
  line = line.substr(0, line.find('\0'));
  int numbers = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    for (size_t j = start; j < i; ++j)
      if (line[j] < '0' || line[j] > '9') return false;
    ++numbers;
  }
  return numbers == 2 || numbers == 3;
}

}  // namespace

int fuzz_one_input(const uint8_t* data, size_t size) {
  const std::string path = scratch_dir() + "/train.txt";
  write_file(path, data, size);
  const Expected want = reference_read(std::string(reinterpret_cast<const char*>(data), size));

  Problem got;
  ClassDictionary classes;
  const Outcome run = run_capturing([&] { readData(path.c_str(), got, classes, true); });
  // Refusals travel as the error; the reader itself prints nothing but the
  // one warning about a first line that looks like the XC form's header.
  std::string warning =
      first_line_looks_like_xc_header(std::string(reinterpret_cast<const char*>(data), size))
          ? "warning: line 1 of data file " + path +
                " looks like the header \"N D L\" of the XC form and is read as an instance; "
                "convert the file with ostraprep --from xc (ostrapredict and ostraeval read it "
                "with --from xc)\n"
          : "";
  // The tokens read only in part: one line at the end of a file read whole.
  if (!want.rejected && want.partial_tokens > 0)
    warning += "warning: data file " + path + want.first_partial + "; " +
               std::to_string(want.partial_tokens) + " such token" +
               (want.partial_tokens == 1 ? "" : "s") + " in the file\n";
  if (run.output != warning) defect("the reader wrote to standard error: [" + run.output + "]");
  if (run.rejected) {
    if (!want.rejected) defect("a valid data file was rejected: " + run.message);
    check_rejection(run, {path, " line)"});
    return 0;
  }
  if (want.rejected) defect("a file the format rejects was accepted");

  const size_t n = want.rows.size();
  if (got.N != static_cast<int>(n) || got.data.size() != n || got.labels.size() != n)
    defect("N=" + std::to_string(got.N) + ", want " + std::to_string(n));
  if (classes.D != want.D)
    defect("D=" + std::to_string(classes.D) + ", want " + std::to_string(want.D));
  if (classes.K != static_cast<int>(want.names.size()) || classes.names != want.names)
    defect("class dictionary differs: K=" + std::to_string(classes.K));
  for (size_t i = 0; i < n; ++i) {
    const SparseVec& row = *got.data[i];
    bool same = row.size() == want.rows[i].size();
    for (size_t j = 0; same && j < row.size(); ++j)
      same =
          row[j].first == want.rows[i][j].first && same_bits(row[j].second, want.rows[i][j].second);
    if (!same) defect("row " + std::to_string(i) + ": " + show(row) + "want " + show(want.rows[i]));
    if (got.labels[i] != want.labels[i]) defect("labels of row " + std::to_string(i) + " differ");
  }
  if (classes.index.size() != classes.names.size())
    defect("the dictionary holds " + std::to_string(classes.index.size()) + " names, its list " +
           std::to_string(classes.names.size()));
  for (const auto& [name, k] : classes.index)
    if (k < 0 || k >= classes.K || classes.names[k] != name)
      defect("dictionary entry " + name + " disagrees with the name list");
  return 0;
}

}  // namespace ostra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ostra::fuzz_one_input(data, size);
}
