// A plain reading of the two model forms, written from the format's
// definition, against which the fuzz targets hold readModel. It accepts
// exactly the files the loader must load and says nothing about messages.
#pragma once

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "tests/fuzz/fuzz_support.h"
#include "model/model_store.h"

namespace ostra {

namespace fuzz_support {

// Features above this many are not fuzzed: a binary model's D is allowed to
// be large with few records, and the lists cost memory in proportion to D.
constexpr long kMaxFuzzedFeatures = 1 << 20;

struct RefModel {
  bool rejected = false;
  bool too_large = false;  // D above kMaxFuzzedFeatures: input not used
  long K = 0;
  long D = 0;
  long num_files = 0;
  std::vector<std::string> names;
  std::vector<std::vector<std::pair<int, double>>> w;
};

// Header words: keyword, K, keyword, K distinct names, keyword, D. Returns
// the number of words used, or 0 when the header is incomplete or malformed.
inline size_t ref_header(const std::vector<std::string>& words, RefModel& m) {
  size_t at = 0;
  if (words.size() < 2 || !parse_count(words[1], &m.K)) return 0;
  at = 3;  // keyword, K, keyword
  if (words.size() < at + static_cast<size_t>(m.K) + 2) return 0;
  m.names.assign(words.begin() + at, words.begin() + at + m.K);
  // A name given twice is refused.
  if (std::set<std::string>(m.names.begin(), m.names.end()).size() != m.names.size()) return 0;
  at += m.K;
  if (!parse_count(words[at + 1], &m.D)) return 0;
  return at + 2;
}

// Binary directory: meta text and the bytes of model.0, model.1, ... (files
// beyond the list do not exist).
inline RefModel ref_binary(const std::string& meta, const std::vector<std::string>& files) {
  RefModel m;
  const std::vector<std::string> words = words_of(meta);
  const size_t used = ref_header(words, m);
  if (used == 0 || words.size() < used + 2 || !parse_count(words[used + 1], &m.num_files)) {
    m.rejected = true;
    return m;
  }
  if (m.D > kMaxFuzzedFeatures) {
    m.too_large = true;
    return m;
  }
  if (m.num_files > static_cast<long>(files.size())) {  // an announced file is missing
    m.rejected = true;
    return m;
  }
  m.w.assign(m.D, {});
  std::set<int32_t> seen_class;
  for (long f = 0; f < m.num_files; ++f) {
    const std::string& b = files[f];
    size_t p = 0;
    auto i32 = [&](size_t at) {
      int32_t v;
      std::memcpy(&v, b.data() + at, 4);
      return v;
    };
    while (p < b.size()) {
      if (b.size() - p < 8) return m.rejected = true, m;
      const int32_t c = i32(p);
      const int32_t count = i32(p + 4);
      p += 8;
      if (c < 0 || c >= m.K || !seen_class.insert(c).second) return m.rejected = true, m;
      if (count < 0 || static_cast<unsigned long long>(count) * 12 > b.size() - p)
        return m.rejected = true, m;
      std::set<int32_t> seen_feature;
      for (int32_t k = 0; k < count; ++k, p += 12) {
        const int32_t j = i32(p);
        double v;
        std::memcpy(&v, b.data() + p + 4, 8);
        if (j < 0 || j >= m.D || !seen_feature.insert(j).second || !std::isfinite(v))
          return m.rejected = true, m;
        m.w[j].emplace_back(c, v);
      }
    }
  }
  // Every class needs its record.
  if (static_cast<long>(seen_class.size()) != m.K) m.rejected = true;
  return m;
}

// Readable text model.
inline RefModel ref_text(const std::string& text) {
  RefModel m;
  const std::vector<std::string> words = words_of(text);
  size_t at = ref_header(words, m);
  if (at == 0) return m.rejected = true, m;
  if (m.D > kMaxFuzzedFeatures) {  // cannot happen: D counts need D words
    m.too_large = true;
    return m;
  }
  m.w.assign(m.D, {});
  for (long j = 0; j < m.D; ++j) {
    long count = 0;
    if (at >= words.size() || !parse_count(words[at++], &count)) return m.rejected = true, m;
    std::set<long> seen;
    for (long i = 0; i < count; ++i) {
      if (at >= words.size()) return m.rejected = true, m;
      const std::string& entry = words[at++];
      const std::vector<std::string> piece = ref_split(entry, ':');
      if (piece.size() != 2 || piece[0].empty() || piece[1].empty()) return m.rejected = true, m;
      errno = 0;
      char* end = nullptr;
      const long c = std::strtol(piece[0].c_str(), &end, 10);
      if (end == piece[0].c_str() || *end != '\0' || errno == ERANGE || c < 0 || c >= m.K ||
          !seen.insert(c).second)
        return m.rejected = true, m;
      const double v = std::strtod(piece[1].c_str(), &end);
      if (end == piece[1].c_str() || *end != '\0' || !std::isfinite(v)) return m.rejected = true, m;
      m.w[j].emplace_back(static_cast<int>(c), v);
    }
  }
  return m;
}

// The loaded model must equal the reference bit for bit.
inline void check_same_model(const StaticModel& got, const RefModel& want) {
  if (got.K != want.K || got.D != want.D)
    defect("K=" + std::to_string(got.K) + " D=" + std::to_string(got.D) +
           ", want K=" + std::to_string(want.K) + " D=" + std::to_string(want.D));
  if (got.label_name_list != want.names) defect("class names differ");
  for (long i = 0; i < want.K; ++i) {
    const int c = got.class_of(want.names[i]);
    if (c < 0 || want.names[c] != want.names[i] || c > i)
      defect("name dictionary does not give the first index of " + want.names[i]);
  }
  if (got.distinct_names > want.K) defect("name dictionary too large");
  if (got.w.size() != static_cast<int>(want.w.size())) defect("wrong number of feature lists");
  for (size_t j = 0; j < want.w.size(); ++j) {
    const auto& a = got.w[j];
    const auto& b = want.w[j];
    bool same = a.size() == b.size();
    for (size_t i = 0; same && i < a.size(); ++i)
      same = a[i].cls == b[i].first && same_bits(a[i].weight, b[i].second);
    if (!same) defect("feature list " + std::to_string(j) + " differs");
  }
}

}  // namespace fuzz_support

}  // namespace ostra
