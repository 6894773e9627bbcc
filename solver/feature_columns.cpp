// Row-to-column transposes of the training set.
#include "solver/feature_columns.h"

#include <algorithm>

namespace ostra {

FeatureColumns sorted_columns(const std::vector<const SparseVec*>& rows, int N, int D,
                              int num_threads) {
  FeatureColumns cols;
  cols.start.assign(static_cast<size_t>(D) + 1, 0);
  for (int i = 0; i < N; ++i)
    for (const auto& e : *rows[i]) ++cols.start[e.first + 1];
  for (int j = 0; j < D; ++j) cols.start[j + 1] += cols.start[j];
  cols.instance.resize(cols.start[D]);
  cols.value.resize(cols.start[D]);
  std::vector<long> next(cols.start.begin(), cols.start.end() - 1);
  for (int i = 0; i < N; ++i) {
    for (const auto& [j, x] : *rows[i]) {
      cols.instance[next[j]] = i;
      cols.value[next[j]++] = x;
    }
  }
  // Each column is sorted as the list of pairs it stands for (std::sort
  // with ValueComp from ascending instance), so that equal values keep the
  // order the model bits depend on. A thread takes one column at a time: the
  // long columns are the low features, and a block of them would leave one
  // thread sorting while the others wait.
#pragma omp parallel num_threads(num_threads)
  {
    SparseVec column;
#pragma omp for schedule(dynamic, 1)
    for (int j = 0; j < D; ++j) {
      cols.copy_column(j, column);
      std::sort(column.begin(), column.end(), ValueComp());
      const long first = cols.start[j], length = cols.length(j);
      for (long q = 0; q < length; ++q) {
        cols.instance[first + q] = column[q].first;
        cols.value[first + q] = column[q].second;
      }
    }
  }
  return cols;
}

void index_transpose(const std::vector<std::vector<int>>& lists, int N, int K,
                     std::vector<std::vector<int>>& out) {
  out.resize(K);
  for (auto& l : out) l.clear();
  for (int i = 0; i < N; ++i)
    for (int l : lists[i]) out[l].push_back(i);
}

}  // namespace ostra
