/*
 * Squares and sums each row's values to find unusable rows, then words their count as one warning
 * line.
 */
#include "train/unbounded_rows.h"

#include <cmath>

#include "data/problem.h"

namespace ostra {

bool unbounded_row(const SparseVec& row) {
  double squared = 0.0;
  // A finite value can overflow here: 1e200 squared becomes infinity, and no later term makes the
  // sum finite again.
  for (const auto& entry : row) squared += entry.second * entry.second;
  return !std::isfinite(squared);
}

std::string unbounded_rows_warning(long count) {
  if (count == 0) return "";
  return "warning: " + std::to_string(count) +
         " instance(s) have a squared norm that is not a finite number (feature values too "
         "large); the solver leaves them out\n";
}

std::string unbounded_rows_warning(const Problem& train) {
  long count = 0;
  for (const auto& row : train.data) count += unbounded_row(*row) ? 1 : 0;
  return unbounded_rows_warning(count);
}

}  // namespace ostra
