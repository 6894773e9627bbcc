// Importance sampling of a weight table.
#include "solver/importance_sampling.h"

#include <algorithm>
#include <cmath>

namespace ostra {

void importance_samples(const NewHash& h, int n, SparseVec& out, RandomSource& random) {
  out.clear();
  if (h.nnz == 0 || n <= 0) return;

  // Cumulative |w| over the occupied slots, in slot order.
  std::vector<int> positions;
  occupied_in_slot_order(h, positions);
  const int m = static_cast<int>(positions.size());
  std::vector<double> cum(m);
  double acc = 0.0;
  for (int k = 0; k < m; ++k) {
    const auto& s = h.slots[positions[k]];
    if (s.first != 0) acc += std::fabs(s.second);
    cum[k] = acc;
  }
  const double total = acc;

  std::vector<double> samples(n);
  for (int s = 0; s < n; ++s) samples[s] = random.unit() * total;
  std::sort(samples.begin(), samples.end());

  // Each sample belongs to the first slot whose cumulative weight reaches it.
  // A sample can never pass the last slot (it is at most total), but the
  // bound guards against a NaN weight.
  int k = 0;
  int s = 0;
  while (s < n && k < m) {
    int c = 0;
    while (s < n && samples[s] <= cum[k]) {
      ++c;
      ++s;
    }
    if (c > 0) {
      const auto& slot = h.slots[positions[k]];
      out.push_back({slot.first, slot.second > 0 ? c : -c});
    }
    ++k;
  }
  const double scale = total / n;
  for (auto& e : out) e.second *= scale;
}

}  // namespace ostra
