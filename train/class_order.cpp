/*
 * Counts how often each class occurs in the labels, sorts the class indices by that count and
 * filters out the skipped ones.
 */
#include "train/class_order.h"

#include <algorithm>
#include <numeric>

#include "data/types.h"

namespace ostra {

void label_freq_sort(const std::vector<std::vector<int>>& labels, int N, int K,
                     std::vector<std::pair<int, int>>& out) {
  // Doubles, since ScoreComp is given a double array; a negative K yields no classes instead of a
  // huge size. Labels index it unchecked, so they must lie in 0..K-1.
  std::vector<double> count(static_cast<size_t>(std::max(K, 0)), 0.0);
  for (int i = 0; i < N; ++i)
    for (int c : labels[i]) count[c] += 1.0;
  std::vector<int> order(count.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), ScoreComp(count.data()));
  out.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) out[i] = {order[i], static_cast<int>(count[order[i]])};
}

std::vector<int> training_order(const std::vector<std::vector<int>>& labels, int N, int K,
                                const std::vector<char>& skip) {
  std::vector<std::pair<int, int>> order;
  label_freq_sort(labels, N, K, order);
  std::vector<int> classes;
  for (const auto& [k, count] : order)
    if (skip.empty() || !skip[k]) classes.push_back(k);
  return classes;
}

}  // namespace ostra
