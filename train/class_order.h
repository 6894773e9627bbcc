// The order in which the master hands out classes: most frequent first.
#pragma once

#include <utility>
#include <vector>

namespace ostra {

// out becomes K pairs (class, count of its occurrences in labels[0..N-1]) in
// non-increasing count; ties in no defined order.
void label_freq_sort(const std::vector<std::vector<int>>& labels, int N, int K,
                     std::vector<std::pair<int, int>>& out);

// The class indices of label_freq_sort's order, leaving out every class k
// with skip[k] set (skip empty: none is left out).
std::vector<int> training_order(const std::vector<std::vector<int>>& labels, int N, int K,
                                const std::vector<char>& skip);

}  // namespace ostra
