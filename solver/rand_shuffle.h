// The shuffle the solver applies to its weight-table permutations and to its
// active set: Fisher-Yates, each swap partner drawn from random (the
// process-wide rand() unless a seeded generator is given).
#pragma once

#include <utility>
#include <vector>

#include "solver/random_source.h"

namespace ostra {

inline void shuffle_with_rand(std::vector<int>& a, RandomSource& random = RandomSource::shared()) {
  for (size_t i = 1; i < a.size(); ++i) {
    const size_t m = random.below(i + 1);
    if (m != i) std::swap(a[i], a[m]);
  }
}

}  // namespace ostra
