// The model's classes in the numbering of the data file's labels (for
// ostrapredict, the joint numbering of label_join.h).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/model_store.h"

namespace ostra {

// Model class -> id in the data file's label numbering, by name; -1 for a
// class whose name the data file has not shown yet. Filled as the label
// names grow, one look-up per new name.
struct ClassLabels {
  std::vector<int> of_class;
  size_t names_seen = 0;
  // Classes whose name an earlier class already has, by that first class.
  std::unordered_map<int, std::vector<int>> repeats;
};

ClassLabels make_class_labels(const StaticModel& model);

// Maps the names that names (entry i names label id i) gained since the
// last call.
void update_class_labels(ClassLabels& labels, const StaticModel& model,
                         const std::vector<std::string>& names);

}  // namespace ostra
