// A model's weights by class, the form the trainer produces and the model
// files store, and back to the loaded form's lists by feature.
#pragma once

#include <string>
#include <vector>

#include "data/types.h"
#include "model/model_store.h"

namespace ostra {

// Per-class weight vectors (entry k: class k, as Vantrel::active_set_CD
// returns it) gathered into the loaded-model form: list j holds (k, w) for
// every class k with a weight on feature j, in class order.
StaticModel model_from_class_weights(const std::vector<SparseVec>& weights, int D,
                                     const std::vector<std::string>& label_names);

// The weights of every class (entry k: class k) as (feature, weight) by
// ascending feature.
std::vector<SparseVec> class_weights(const StaticModel& model);

}  // namespace ostra
