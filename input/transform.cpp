// tf-idf and L2 row normalisation.
//
//   idf_j  = ln((1 + N) / (1 + df_j)) + 1      (smoothed; df_j = 0 off the table)
//   x_ij  <- x_ij * idf_j,   then  x_i <- x_i / ||x_i||_2  when ||x_i|| > 0
//
// df_j counts the instances of the fitted file with a non-zero value at j.
// Only a row that writes a feature twice needs a merged copy, to count it
// once. Where the sum of squares overflows or underflows, the norm is taken
// of the values divided by the largest, m, as hypot does:
//   x_i <- (x_i / m) * sqrt(1 / sum_j (x_ij / m)^2)
// Ordinary rows keep the plain sum, whose results this would change in the
// last bit.
#include "input/transform.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "io/error.h"
#include "input/input_file.h"
#include "io/output_file.h"

namespace ostra {

namespace {

// Whether some feature is written twice. Rising indices (most files) tell
// at once; otherwise the sorted indices do.
bool has_duplicates(const SparseVec& row, RowScratch& scratch) {
  bool rising = true;
  for (size_t i = 1; i < row.size() && rising; ++i) rising = row[i].first > row[i - 1].first;
  if (rising) return false;
  scratch.indices.clear();
  for (const auto& entry : row) scratch.indices.push_back(entry.first);
  std::sort(scratch.indices.begin(), scratch.indices.end());
  return std::adjacent_find(scratch.indices.begin(), scratch.indices.end()) !=
         scratch.indices.end();
}

// The row with equal indices merged (values summed), sorted by index.
SparseVec merged(const SparseVec& row) {
  SparseVec sorted(row);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  SparseVec out;
  for (const auto& [j, v] : sorted) {
    if (!out.empty() && out.back().first == j)
      out.back().second += v;
    else
      out.emplace_back(j, v);
  }
  return out;
}

void count_rising(const SparseVec& row, Transform& t) {
  for (const auto& [j, v] : row) {
    if (j >= t.features) t.features = static_cast<int64_t>(j) + 1;
    if (v == 0.0) continue;
    if (static_cast<size_t>(j) >= t.df.size()) t.df.resize(static_cast<size_t>(j) + 1, 0);
    ++t.df[static_cast<size_t>(j)];
  }
}

double idf_formula(int64_t N, int64_t df) {
  return std::log((1.0 + static_cast<double>(N)) / (1.0 + static_cast<double>(df))) + 1.0;
}

// The entry of feature j in t.sparse_df, or -1.
long sparse_entry(const Transform& t, int j) {
  const auto at = std::lower_bound(t.sparse_df.begin(), t.sparse_df.end(), j,
                                   [](const auto& entry, int f) { return entry.first < f; });
  return at != t.sparse_df.end() && at->first == j ? at - t.sparse_df.begin() : -1;
}

// Divides the row by the L2 norm of values (the row itself, or its merged
// copy), unless the norm is 0.
void divide_by_norm(SparseVec& row, const SparseVec& values) {
  double squares = 0.0;
  for (const auto& entry : values) squares += entry.second * entry.second;
  if (squares >= DBL_MIN && squares <= DBL_MAX) {
    const double norm = std::sqrt(squares);
    for (auto& entry : row) entry.second /= norm;
    return;
  }
  double largest = 0.0;
  for (const auto& entry : values) largest = std::max(largest, std::fabs(entry.second));
  if (largest == 0.0) return;
  double scaled = 0.0;
  for (const auto& entry : values) {
    const double v = entry.second / largest;
    scaled += v * v;
  }
  const double inverse_norm = std::sqrt(1.0 / scaled);
  for (auto& entry : row) entry.second = entry.second / largest * inverse_norm;
}

}  // namespace

double idf_of(const Transform& t, int feature) {
  int64_t df = 0;
  if (!t.sparse_df.empty()) {
    const long k = feature >= 0 ? sparse_entry(t, feature) : -1;
    if (k >= 0) df = t.sparse_df[static_cast<size_t>(k)].second;
  } else if (feature >= 0 && static_cast<size_t>(feature) < t.df.size()) {
    df = t.df[static_cast<size_t>(feature)];
  }
  return idf_formula(t.N, df);
}

void compute_idf(Transform& t) {
  if (!t.sparse_df.empty()) {
    t.idf.resize(t.sparse_df.size());
    for (size_t k = 0; k < t.sparse_df.size(); ++k)
      t.idf[k] = idf_formula(t.N, t.sparse_df[k].second);
    return;
  }
  t.idf.resize(t.df.size());
  for (size_t j = 0; j < t.df.size(); ++j) t.idf[j] = idf_of(t, static_cast<int>(j));
}

void count_document(const SparseVec& row, Transform& t, RowScratch& scratch) {
  ++t.N;
  if (!has_duplicates(row, scratch))
    count_rising(row, t);
  else
    count_rising(merged(row), t);
}

void apply_transform(const Transform& t, SparseVec& row, RowScratch& scratch) {
  if (t.features > 0) {
    const size_t before = row.size();
    row.erase(std::remove_if(row.begin(), row.end(),
                             [&](const auto& entry) { return entry.first >= t.features; }),
              row.end());
    scratch.dropped += static_cast<int64_t>(before - row.size());
  }
  if (t.tfidf) {
    const double unseen = idf_of(t, -1);
    if (t.sparse_df.empty()) {
      for (auto& [j, v] : row)
        v *= static_cast<size_t>(j) < t.idf.size() ? t.idf[static_cast<size_t>(j)] : unseen;
    } else {
      for (auto& [j, v] : row) {
        const long k = sparse_entry(t, j);
        v *= k >= 0 ? t.idf[static_cast<size_t>(k)] : unseen;
      }
    }
  }
  if (!t.l2) return;
  if (!has_duplicates(row, scratch))
    divide_by_norm(row, row);
  else
    divide_by_norm(row, merged(row));
}

// The transform file:
//   ostraprep transform 2
//   steps tfidf l2          (either step, both, or "none")
//   N 1000
//   features 1837           (one more than the fitted file's largest index)
//   df 3 12                 (one line per feature with df > 0, by rising
//                            feature index as written in the output)
//   end 1520                (the number of df lines: a file cut anywhere
//                            lacks it or disagrees with it)
// Version 1 files, without the features and end lines, still load.
void save_transform(const Transform& t, const std::string& path) {
  std::string text = "ostraprep transform " + std::to_string(kTransformVersion) + "\nsteps";
  if (t.tfidf) text += " tfidf";
  if (t.l2) text += " l2";
  if (!t.tfidf && !t.l2) text += " none";
  text += "\nN " + std::to_string(t.N) + "\nfeatures " + std::to_string(t.features) + "\n";
  OutputFile out(path);
  out.write(text.data(), text.size());
  int64_t lines = 0;
  const auto write_df = [&](size_t j, int64_t df) {
    const std::string line = "df " + std::to_string(j) + " " + std::to_string(df) + "\n";
    out.write(line.data(), line.size());
    ++lines;
  };
  for (size_t j = 0; j < t.df.size(); ++j)
    if (t.df[j] != 0) write_df(j, t.df[j]);
  for (const auto& [j, df] : t.sparse_df) write_df(static_cast<size_t>(j), df);
  const std::string end = "end " + std::to_string(lines) + "\n";
  out.write(end.data(), end.size());
  out.commit();
}

namespace {

// The blank-separated words of [begin, end).
std::vector<std::string> words(const char* begin, const char* end) {
  std::vector<std::string> out;
  for (const char* p = begin; p < end;) {
    while (p < end && *p == ' ') ++p;
    const char* w = p;
    while (p < end && *p != ' ') ++p;
    if (p != w) out.emplace_back(w, p);
  }
  return out;
}

bool to_int64(const std::string& text, int64_t* value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

Transform load_transform(const std::string& path) {
  LineSource source = open_input_file(path);
  auto bad = [&](const std::string& what) {
    return InputError(InputErrorKind::content, where(source, what));
  };
  char* begin;
  char* end;
  if (!next_line(source, &begin, &end))
    refuse(InputErrorKind::content, path,
           "empty file, not a transform written by ostraprep --save");
  std::vector<std::string> w = words(begin, end);
  if (w.size() != 3 || w[0] != "ostraprep" || w[1] != "transform")
    throw bad("not a transform written by ostraprep --save");
  if (w[2] != "1" && w[2] != std::to_string(kTransformVersion))
    refuse_line(source,
                "transform version {} is not supported (this ostraprep reads versions 1 to {})",
                w[2], kTransformVersion);
  const bool versioned_end = w[2] != "1";
  Transform t;
  if (!next_line(source, &begin, &end)) throw bad("the transform ends before its steps line");
  w = words(begin, end);
  if (w.empty() || w[0] != "steps") throw bad("expected the steps line 'steps tfidf l2'");
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "tfidf")
      t.tfidf = true;
    else if (w[i] == "l2")
      t.l2 = true;
    else if (w[i] != "none")
      throw bad("unknown step '" + w[i] + "'");
  }
  if (!next_line(source, &begin, &end)) throw bad("the transform ends before its N line");
  w = words(begin, end);
  if (w.size() != 2 || w[0] != "N" || !to_int64(w[1], &t.N))
    throw bad("expected 'N' and the number of fitted instances");
  if (versioned_end) {
    if (!next_line(source, &begin, &end)) throw bad("the transform ends before its features line");
    w = words(begin, end);
    if (w.size() != 2 || w[0] != "features" || !to_int64(w[1], &t.features) ||
        t.features >= INT32_MAX)
      throw bad("expected 'features' and one more than the fitted file's largest feature index");
  }
  // Read as pairs first: a table by index is made only when the lines fill
  // enough of it, so that a short file naming a huge index costs no memory.
  std::vector<std::pair<int, int64_t>> pairs;
  bool ended = false;
  while (next_line(source, &begin, &end)) {
    w = words(begin, end);
    if (ended) throw bad("a line after the transform's end line");
    if (versioned_end && !w.empty() && w[0] == "end") {
      int64_t lines = -1;
      if (w.size() != 2 || !to_int64(w[1], &lines) || lines != static_cast<int64_t>(pairs.size()))
        refuse_line(source, "the end line must give the {} df lines read: the file is not whole",
                    pairs.size());
      ended = true;
      continue;
    }
    int64_t j;
    int64_t df;
    if (w.size() != 3 || w[0] != "df" || !to_int64(w[1], &j) || !to_int64(w[2], &df))
      throw bad("expected 'df' with a feature index and its count");
    if (j >= INT32_MAX || (!pairs.empty() && j <= pairs.back().first) || df < 1 || df > t.N ||
        (versioned_end && j >= t.features))
      throw bad("df line out of order or out of range (0 < df <= N, rising index below features)");
    pairs.emplace_back(static_cast<int>(j), df);
  }
  if (versioned_end && !ended)
    refuse(InputErrorKind::content, path,
           "the transform file is cut short (no end line after line {}); write it again with "
           "ostraprep --save",
           source.line());
  constexpr size_t kDenseSlack = size_t{1} << 20;
  constexpr size_t kDensePerLine = 16;
  if (!pairs.empty() &&
      static_cast<size_t>(pairs.back().first) >= kDenseSlack + kDensePerLine * pairs.size()) {
    t.sparse_df = std::move(pairs);
  } else {
    t.df.assign(pairs.empty() ? 0 : static_cast<size_t>(pairs.back().first) + 1, 0);
    for (const auto& [j, df] : pairs) t.df[static_cast<size_t>(j)] = df;
  }
  compute_idf(t);
  return t;
}

}  // namespace ostra
