// The form of a data set's rows that a model depends on: whether every row
// is of unit length (as ostraprep --l2 writes them). A model trained on such
// rows scores rows of another length on another scale.
#pragma once

#include <cmath>

#include "data/types.h"

namespace ostra {

// The run record's key for the training rows' form and its two values.
constexpr const char* kRowFormKey = "rows";
constexpr const char* kUnitRows = "unit-length";
constexpr const char* kAnyRows = "any";

// Whether row's features (the bias entry, index 0, left out) have Euclidean
// length 1, to the precision of a value written with six digits; a row
// without features counts as one, since scaling leaves it empty.
inline bool unit_length_or_empty(const SparseVec& row) {
  double squares = 0;
  bool any = false;
  for (const auto& [j, v] : row)
    if (j != 0) {
      squares += v * v;
      any = true;
    }
  return !any || std::fabs(squares - 1.0) <= 1e-4;
}

}  // namespace ostra
