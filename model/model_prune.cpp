// Pruning keeps the bias because a class's bias is its score on an instance
// without any of its features: without it the class would rank as if it had
// never been trained, where a dropped small weight only moves a score by
// that weight times a feature value.
#include "model/model_prune.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostra {

StaticModel prune_model(const StaticModel& model, double threshold) {
  if (!std::isfinite(threshold) || threshold < 0)
    throw std::invalid_argument("the pruning threshold must be a finite number >= 0, not " +
                                std::to_string(threshold));
  StaticModel pruned;
  pruned.D = model.D;
  pruned.K = model.K;
  pruned.label_name_list = model.label_name_list;
  pruned.index_names();
  // Two passes give the store its exact size, as the loader does.
  std::vector<int> lengths(model.D, 0);
  for (int j = 0; j < model.D; ++j)
    for (const auto& [c, v] : model.w[j])
      if (j == 0 || std::fabs(v) >= threshold) ++lengths[j];
  pruned.w = FeatureLists(lengths);
  for (int j = 0; j < model.D; ++j) {
    int i = 0;
    for (const auto& [c, v] : model.w[j])
      if (j == 0 || std::fabs(v) >= threshold) pruned.w.set(j, i++, c, v);
  }
  return pruned;
}

}  // namespace ostra
