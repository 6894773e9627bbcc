// The plain scoring, reference twin of top_k_of_instance: every class scored
// densely over all of x's features (the bias entry included), the touched
// classes ranked by a full sort under the tie rule.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "predict/scoring.h"

namespace ostra {

inline std::vector<ScoredClass> plain_top_k(const StaticModel& m, const SparseVec& x, int k) {
  std::vector<double> s(m.K, 0.0);
  std::vector<bool> touched(m.K, false);
  for (const auto& [j, v] : x)
    if (j >= 0 && j < m.D)
      for (const auto& [c, w] : m.w[j]) {
        s[c] += w * v;
        touched[c] = true;
      }
  std::vector<ScoredClass> ranked;
  for (int c = 0; c < m.K; ++c)
    if (touched[c])
      ranked.push_back({c, std::isnan(s[c]) ? -std::numeric_limits<double>::infinity() : s[c]});
  std::sort(ranked.begin(), ranked.end(), ranks_before);
  if (static_cast<int>(ranked.size()) > k) ranked.resize(k);
  return ranked;
}

}  // namespace ostra
