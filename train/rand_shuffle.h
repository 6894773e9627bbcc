// The shuffle the solver applies to its weight-table permutations and to its
// active set: Fisher-Yates over the process-wide generator rand().
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

inline void shuffle_with_rand(std::vector<int>& a) {
  for (size_t i = 1; i < a.size(); ++i) {
    const size_t m = static_cast<size_t>(std::rand()) % (i + 1);
    if (m != i) std::swap(a[i], a[m]);
  }
}
