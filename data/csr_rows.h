// Instances given as compressed sparse rows, for callers that hold their
// data in memory rather than in a data file (the Python package).
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/types.h"

namespace ostra {

// n rows; row i's entries are [indptr[i], indptr[i+1]) of indices and
// values. Column c holds feature c + 1: feature 0 is the bias, value 1.0 in
// every row, and is not stored.
struct CsrRows {
  int64_t n = 0;
  const int64_t* indptr = nullptr;
  const int32_t* indices = nullptr;
  const double* values = nullptr;
};

// Sets x to row i as the reader would make it of a line: the bias entry
// first, then the row's entries in their order as features column + 1;
// features outside 1..D-1 are left out.
inline void instance_of_row(const CsrRows& rows, int64_t i, int64_t D, SparseVec& x) {
  x.clear();
  x.reserve(static_cast<size_t>(rows.indptr[i + 1] - rows.indptr[i]) + 1);
  x.emplace_back(0, 1.0);
  for (int64_t e = rows.indptr[i]; e < rows.indptr[i + 1]; ++e) {
    const int64_t j = static_cast<int64_t>(rows.indices[e]) + 1;
    if (j >= 1 && j < D) x.emplace_back(static_cast<int>(j), rows.values[e]);
  }
}

}  // namespace ostra
