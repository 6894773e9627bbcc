// Equality of two weight vectors bit for bit: -0.0 and 0.0 differ, a NaN
// equals the same NaN. What reproducible training promises.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

namespace ostra {

inline bool same_bits(const std::vector<std::pair<int, double>>& a,
                      const std::vector<std::pair<int, double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t q = 0; q < a.size(); ++q)
    if (a[q].first != b[q].first || std::memcmp(&a[q].second, &b[q].second, sizeof(double)) != 0)
      return false;
  return true;
}

}  // namespace ostra
