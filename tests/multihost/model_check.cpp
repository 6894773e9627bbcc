// model_check: checks a trainer model directory for completeness, reading the
// files byte by byte on its own (no project code), so that a fault in the
// writer or the loader cannot hide itself.
//
//   model_check MODEL_DIR NUM_FILES
//
// Meta file: exactly the four lines "nr_class K", "label n0 n1 ... " (every
// name followed by one blank, names distinct), "nr_feature D", "num_files F"
// with F == NUM_FILES. Model files model.0 .. model.(F-1): a sequence of
// records, each int32 class in [0, K), int32 count >= 0, then count pairs of
// int32 feature in [0, D) and a finite float64 weight, little-endian, no
// padding, nothing left over. Every class appears in exactly one record of
// exactly one file. Prints one line per problem and exits 1 if there is any;
// on success prints a summary and exits 0.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace ostra {

namespace {

int problems = 0;

void problem(const std::string& what) {
  std::fprintf(stderr, "model_check: %s\n", what.c_str());
  ++problems;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Parses "<keyword> <non-negative decimal>" exactly.
bool keyword_number(const std::string& line, const std::string& keyword, long& value) {
  const std::string head = keyword + " ";
  if (line.compare(0, head.size(), head) != 0) return false;
  const std::string digits = line.substr(head.size());
  if (digits.empty() || digits.size() > 10) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  if (digits.size() > 1 && digits[0] == '0') return false;
  value = std::strtol(digits.c_str(), nullptr, 10);
  return value <= INT32_MAX;
}

int32_t le_int32(const unsigned char* p) {
  const uint32_t u =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  int32_t v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

double le_double(const unsigned char* p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace

int run_main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: model_check MODEL_DIR NUM_FILES\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long want_files = std::strtol(argv[2], nullptr, 10);

  std::string meta;
  if (!read_file(dir + "/meta", meta)) {
    problem(dir + "/meta cannot be opened");
    return 1;
  }
  std::vector<std::string> lines;
  {
    size_t start = 0;
    while (start < meta.size()) {
      const size_t nl = meta.find('\n', start);
      if (nl == std::string::npos) {
        problem("meta: last line has no line feed");
        lines.push_back(meta.substr(start));
        break;
      }
      lines.push_back(meta.substr(start, nl - start));
      start = nl + 1;
    }
  }
  if (lines.size() != 4) {
    problem("meta: expected 4 lines, found " + std::to_string(lines.size()));
    return 1;
  }
  long K = 0, D = 0, F = 0;
  if (!keyword_number(lines[0], "nr_class", K))
    problem("meta line 1 is not \"nr_class K\": " + lines[0]);
  if (!keyword_number(lines[2], "nr_feature", D))
    problem("meta line 3 is not \"nr_feature D\": " + lines[2]);
  if (!keyword_number(lines[3], "num_files", F))
    problem("meta line 4 is not \"num_files F\": " + lines[3]);
  if (problems) return 1;
  if (F != want_files)
    problem("meta announces " + std::to_string(F) + " model files, expected " +
            std::to_string(want_files));

  // "label " then K names, each followed by exactly one blank.
  const std::string& label = lines[1];
  if (label.compare(0, 6, "label ") != 0) {
    problem("meta line 2 does not start with \"label \"");
  } else {
    std::set<std::string> names;
    long count = 0;
    size_t pos = 6;
    while (pos < label.size()) {
      const size_t blank = label.find(' ', pos);
      if (blank == std::string::npos) {
        problem("meta line 2: last name is not followed by a blank");
        break;
      }
      if (blank == pos) {
        problem("meta line 2: two blanks in a row at column " + std::to_string(pos + 1));
        break;
      }
      const std::string name = label.substr(pos, blank - pos);
      if (!names.insert(name).second) problem("meta line 2: class name " + name + " appears twice");
      ++count;
      pos = blank + 1;
    }
    if (count != K)
      problem("meta line 2 lists " + std::to_string(count) + " names, nr_class is " +
              std::to_string(K));
  }

  // Records of every announced model file.
  std::vector<int> seen(K, 0);
  long records = 0, pairs = 0;
  for (long n = 0; n < F; ++n) {
    const std::string path = dir + "/model." + std::to_string(n);
    std::string bytes;
    if (!read_file(path, bytes)) {
      problem(path + " cannot be opened");
      continue;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t at = 0;
    while (at < size) {
      if (size - at < 8) {
        problem(path + ": " + std::to_string(size - at) + " stray bytes at offset " +
                std::to_string(at));
        break;
      }
      const int32_t k = le_int32(p + at);
      const int32_t count = le_int32(p + at + 4);
      const std::string where = path + " record at offset " + std::to_string(at);
      if (k < 0 || k >= K) {
        problem(where + ": class " + std::to_string(k) + " outside 0.." + std::to_string(K - 1));
        break;
      }
      if (count < 0 || size_t(count) > (size - at - 8) / 12) {
        problem(where + ": count " + std::to_string(count) + " does not fit the file");
        break;
      }
      at += 8;
      for (int32_t i = 0; i < count; ++i, at += 12) {
        const int32_t f = le_int32(p + at);
        const double w = le_double(p + at + 4);
        if (f < 0 || f >= D)
          problem(where + ": feature " + std::to_string(f) + " outside 0.." +
                  std::to_string(D - 1));
        if (!std::isfinite(w)) problem(where + ": weight is not finite");
      }
      ++seen[k];
      ++records;
      pairs += count;
    }
  }
  for (long k = 0; k < K; ++k)
    if (seen[k] != 1)
      problem("class " + std::to_string(k) + " has " + std::to_string(seen[k]) +
              " records, expected 1");
  if (K > 0 && pairs == 0) problem("no class has a single weight");

  if (problems) return 1;
  std::fprintf(stderr, "model_check: %s complete: K=%ld D=%ld files=%ld records=%ld pairs=%ld\n",
               dir.c_str(), K, D, F, records, pairs);
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) { return ostra::run_main(argc, argv); }
