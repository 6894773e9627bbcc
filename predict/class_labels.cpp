// The model's classes in the data file's label numbering; see class_labels.h.
#include "predict/class_labels.h"

namespace ostra {

// Starts each model class at -1 and turns it into a label id once its name turns up in a growing
// list. Updates resume at names_seen, so between calls the list may only be appended to.
ClassLabels make_class_labels(const StaticModel& model) {
  ClassLabels l;
  l.of_class.assign(model.K, -1);
  if (model.distinct_names < model.K)
    for (int c = 0; c < model.K; ++c) {
      const int first = model.class_of(model.label_name_list[c]);
      if (first != c) l.repeats[first].push_back(c);
    }
  return l;
}

void update_class_labels(ClassLabels& l, const StaticModel& model,
                         const std::vector<std::string>& names) {
  for (; l.names_seen < names.size(); ++l.names_seen) {
    const int found = model.class_of(names[l.names_seen]);
    if (found < 0) continue;
    l.of_class[found] = static_cast<int>(l.names_seen);
    // The look-up yields one class per name, so later classes sharing it get their id here.
    if (const auto more = l.repeats.find(found); more != l.repeats.end())
      for (int c : more->second) l.of_class[c] = static_cast<int>(l.names_seen);
  }
}

}  // namespace ostra
