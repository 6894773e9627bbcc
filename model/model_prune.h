// Making a trained model smaller: the weights of small absolute value go.
#pragma once

#include "model_store.h"

namespace ostra {

// A copy of model without the weights whose absolute value is below
// threshold on features 1 and up; every bias (feature 0) is kept. The
// classes, their names and D stay; the kept weights keep their order.
// threshold 0 gives an equal model.
StaticModel prune_model(const StaticModel& model, double threshold);

}  // namespace ostra
