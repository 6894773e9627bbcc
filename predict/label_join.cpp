// Labels of several files joined by name; see label_join.h.
#include "predict/label_join.h"

namespace ostra {

std::vector<int64_t> LabelJoin::add_counts(const ClassDictionary& classes,
                                           const std::vector<int64_t>& count) {
  std::vector<int> joint_of(classes.names.size());
  for (size_t c = 0; c < classes.names.size(); ++c) joint_of[c] = joint_.intern(classes.names[c]);
  // Sized only after all names are interned, so that every id in joint_of has an entry.
  std::vector<int64_t> joint_count(joint_.names.size(), 0);
  // Names beyond the end of count keep 0.
  for (size_t c = 0; c < count.size() && c < joint_of.size(); ++c)
    joint_count[joint_of[c]] = count[c];
  return joint_count;
}

void LabelJoin::add_test_names(const std::vector<std::string>& names) {
  // Pushed even for a name already joined, so that a position in of_test_ stays the test
  // dictionary's class number, which to_joint indexes by.
  for (const std::string& name : names) of_test_.push_back(joint_.intern(name));
}

void LabelJoin::to_joint(std::vector<std::vector<int>>& labels) const {
  for (std::vector<int>& y : labels)
    for (int& l : y) l = of_test_[l];
}

}  // namespace ostra
