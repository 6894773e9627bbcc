/*
 * Transposes sparse weights between lists by class and lists by feature; the outer loop's rising
 * index leaves the resulting lists in ascending order.
 */
#include "model/class_weights.h"

#include <algorithm>

namespace ostra {

StaticModel model_from_class_weights(const std::vector<SparseVec>& weights, int D,
                                     const std::vector<std::string>& label_names) {
  StaticModel model;
  model.D = D;
  model.K = static_cast<int>(weights.size());
  std::vector<int> per_feature(D, 0);
  for (const SparseVec& class_weights : weights)
    for (const auto& [j, v] : class_weights) ++per_feature[j];
  model.w = FeatureLists(per_feature);
  // The counts become fill positions: a feature held by classes 0 and 2 has count 2, then takes
  // slots 0 and 1.
  std::fill(per_feature.begin(), per_feature.end(), 0);
  for (int k = 0; k < model.K; ++k)
    for (const auto& [j, v] : weights[k]) model.w.set(j, per_feature[j]++, k, v);
  model.label_name_list = label_names;
  model.index_names();
  return model;
}

std::vector<SparseVec> class_weights(const StaticModel& model) {
  std::vector<SparseVec> by_class(model.K);
  for (int j = 0; j < model.D; ++j)
    for (const auto& [c, v] : model.w[j]) by_class[c].emplace_back(j, v);
  return by_class;
}

}  // namespace ostra
