// The contiguous store of a model's feature lists.
#include "model_store.h"

FeatureLists::FeatureLists(const std::vector<int>& lengths) {
  start_.reserve(lengths.size() + 1);
  int64_t total = 0;
  // Appends the offset where each list ends: lengths 2, 0, 3 add 2, 2, 5, so an empty list repeats
  // the offset before it.
  for (int n : lengths) start_.push_back(total += n);
  entries_.assign(static_cast<size_t>(total), ClassWeight{0, 0.0});
}

FeatureLists::FeatureLists(const std::vector<SparseVec>& lists) {
  size_t total = 0;
  for (const SparseVec& list : lists) total += list.size();
  entries_.reserve(total);
  start_.reserve(lists.size() + 1);
  for (const SparseVec& list : lists) {
    for (const auto& [c, v] : list) entries_.push_back({c, v});
    start_.push_back(static_cast<int64_t>(entries_.size()));
  }
}

// The entries go in first, so that the size recorded is this list's end. list must not point into
// entries_, which insert forbids.
void FeatureLists::push_list(const ClassWeight* list, size_t n) {
  entries_.insert(entries_.end(), list, list + n);
  start_.push_back(static_cast<int64_t>(entries_.size()));
}
