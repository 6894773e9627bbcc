// A row's true classes, each once: a class written twice in a line (or a
// label matrix) is one true label.
#pragma once

#include <algorithm>
#include <vector>

namespace ostra {

// Sorts classes and drops repeats.
inline void make_distinct(std::vector<int>& classes) {
  std::sort(classes.begin(), classes.end());
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
}

}  // namespace ostra
