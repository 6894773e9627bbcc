// The one store of a model's feature lists.
#include "model/model_store.h"

namespace ostra {

FeatureLists::FeatureLists(const std::vector<int>& lengths) {
  start_.reserve(lengths.size() + 1);
  int64_t total = 0;
  // Each offset pushed is the end of its list: lengths 2, 0, 3 push 2, 2, 5, so an empty list
  // repeats the offset before it.
  for (int n : lengths) start_.push_back(total += n);
  cls_.assign(static_cast<size_t>(total), 0);
  weight_.assign(static_cast<size_t>(total), 0.0);
}

FeatureLists::FeatureLists(const std::vector<SparseVec>& lists) {
  size_t total = 0;
  for (const SparseVec& list : lists) total += list.size();
  cls_.reserve(total);
  weight_.reserve(total);
  start_.reserve(lists.size() + 1);
  for (const SparseVec& list : lists) {
    for (const auto& [c, v] : list) {
      cls_.push_back(c);
      weight_.push_back(v);
    }
    start_.push_back(static_cast<int64_t>(cls_.size()));
  }
}

// Appends the next feature's list; an empty one still pushes its end offset, or later lists would
// move down by one feature.
void FeatureLists::push_list(const std::vector<ClassWeight>& list) {
  for (const ClassWeight& e : list) {
    cls_.push_back(e.cls);
    weight_.push_back(e.weight);
  }
  start_.push_back(static_cast<int64_t>(cls_.size()));
}

}  // namespace ostra
