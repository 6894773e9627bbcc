// What a loaded model holds: its sizes and how its weights spread over the
// classes and the features.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model_store.h"

namespace ostra {

// Order statistics of a list of counts. The median and the 90th percentile
// are nearest-rank: the smallest count with at least half (nine tenths) of
// the counts at or below it. All zero for an empty list.
struct CountSpread {
  int64_t min = 0;
  int64_t median = 0;
  int64_t p90 = 0;
  int64_t max = 0;
};

struct ModelStats {
  int K = 0;
  int D = 0;
  int64_t weights = 0;        // every stored entry
  int64_t bias_weights = 0;   // entries of feature 0
  int64_t other_weights = 0;  // entries of features 1 .. D-1
  // Bytes the loaded model takes: the feature store, the class names and
  // their dictionary.
  int64_t memory_bytes = 0;
  // Weights of each class outside the bias, over all K classes.
  CountSpread per_class;
  // Classes of each feature 1 .. D-1, over those D-1 features.
  CountSpread per_feature;
  // Classes without a weight outside the bias (the bias alone scores them).
  int bias_only_classes = 0;
};

ModelStats model_stats(const StaticModel& model);

// The nearest-rank spread of counts (taken by value: it is sorted).
CountSpread count_spread(std::vector<int64_t> counts);

}  // namespace ostra
