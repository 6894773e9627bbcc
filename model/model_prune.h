// Pruning a trained model: the small weights go, every bias stays.
#pragma once

#include "model/model_store.h"

namespace ostra {

// A copy of model without the weights w of features 1 .. D-1 with |w| <
// threshold; every entry of feature 0 (the bias) is kept whatever its size,
// and the kept entries keep their order. threshold 0 keeps everything.
// Throws std::invalid_argument when threshold is negative or not finite.
StaticModel prune_model(const StaticModel& model, double threshold);

}  // namespace ostra
