// Row-to-column transposes of the training set.
#include "new_hash.h"

namespace ostra {

void transpose(const std::vector<const SparseVec*>& rows, int N, int D,
               std::vector<SparseVec>& cols) {
  cols.resize(D);
  for (auto& c : cols) c.clear();
  // Count first so each column is allocated once.
  std::vector<int> count(D, 0);
  for (int i = 0; i < N; ++i)
    for (const auto& e : *rows[i]) ++count[e.first];
  for (int j = 0; j < D; ++j) cols[j].reserve(count[j]);
  for (int i = 0; i < N; ++i)
    for (const auto& e : *rows[i]) cols[e.first].push_back({i, e.second});
}

void index_transpose(const std::vector<std::vector<int>>& lists, int N, int K,
                     std::vector<std::vector<int>>& out) {
  out.resize(K);
  for (auto& l : out) l.clear();
  for (int i = 0; i < N; ++i)
    for (int l : lists[i]) out[l].push_back(i);
}

}  // namespace ostra
