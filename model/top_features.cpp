// The class's weights are spread over the per-feature lists, so one pass over
// the store collects them; a partial sort then keeps the n strongest.
#include "model/top_features.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ostra {

namespace {

// The n first of list under before, in that order.
template <typename Before>
void keepFirst(std::vector<FeatureWeight>& list, int n, Before before) {
  const size_t keep = std::min(list.size(), static_cast<size_t>(n));
  std::partial_sort(list.begin(), list.begin() + keep, list.end(), before);
  list.resize(keep);
}

}  // namespace

ClassFeatures top_features(const StaticModel& model, int cls, int n) {
  if (cls < 0 || cls >= model.K)
    throw std::invalid_argument("class index " + std::to_string(cls) + " outside 0.." +
                                std::to_string(model.K - 1));
  if (n < 0)
    throw std::invalid_argument("the number of features must be >= 0, not " + std::to_string(n));
  ClassFeatures out;
  if (model.D > 0)
    for (const auto& [c, v] : model.w[0])
      if (c == cls) out.bias = v;
  for (int j = 1; j < model.D; ++j)
    for (const auto& [c, v] : model.w[j]) {
      if (c != cls) continue;
      if (v > 0) out.positive.push_back({j, v});
      if (v < 0) out.negative.push_back({j, v});
    }
  keepFirst(out.positive, n, [](const FeatureWeight& a, const FeatureWeight& b) {
    return a.weight > b.weight || (a.weight == b.weight && a.feature < b.feature);
  });
  keepFirst(out.negative, n, [](const FeatureWeight& a, const FeatureWeight& b) {
    return a.weight < b.weight || (a.weight == b.weight && a.feature < b.feature);
  });
  return out;
}

}  // namespace ostra
