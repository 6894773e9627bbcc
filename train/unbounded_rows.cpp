#include "train/unbounded_rows.h"

#include <cmath>

#include "data/problem.h"

namespace ostra {

std::string unbounded_rows_warning(const Problem& train) {
  long count = 0;
  for (const auto& row : train.data) {
    double squared = 0.0;
    for (const auto& entry : *row) squared += entry.second * entry.second;
    if (!std::isfinite(squared)) ++count;
  }
  if (count == 0) return "";
  return "warning: " + std::to_string(count) +
         " instance(s) have a squared norm that is not a finite number (feature values too "
         "large); the solver leaves them out\n";
}

}  // namespace ostra
