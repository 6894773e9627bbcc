// What one class has learnt: its strongest features on either side.
#pragma once

#include <vector>

#include "model/model_store.h"

namespace ostra {

struct FeatureWeight {
  int feature;
  double weight;
};

struct ClassFeatures {
  double bias = 0;  // the class's weight on feature 0 (0 when it has none)
  // Up to n features with a weight > 0, the largest first, and up to n with
  // a weight < 0, the most negative first; equal weights in ascending feature
  // index. Feature 0 (the bias) is in neither list, and a stored weight of 0
  // in none.
  std::vector<FeatureWeight> positive;
  std::vector<FeatureWeight> negative;
};

// The strongest features of class cls (0 .. K-1). Throws
// std::invalid_argument for a class outside the model or a negative n.
ClassFeatures top_features(const StaticModel& model, int cls, int n);

}  // namespace ostra
