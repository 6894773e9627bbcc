// One search phase of the solver: approximate scores from the class's
// (sampled) weights over the read ends of the sorted feature columns, then
// the best-scored eligible negatives join the active set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "solver/feature_columns.h"
#include "solver/new_hash.h"
#include "solver/random_source.h"
#include "data/types.h"

namespace ostra {

// A candidate kept by the selection of at most 1000 instances.
struct SelectSlot {
  double score;
  int arrival;  // position in the scored list (ranks equal scores)
  int instance;
};

// Lists one solve reuses across its search phases, refilled by each phase
// (their storage kept).
struct SearchBuffers {
  SparseVec sampled;                           // (feature, weight estimate)
  std::vector<std::pair<double, int>> scored;  // (score, instance), first touch order:
  size_t scored_count = 0;                     // entries 1 to scored_count (0: a sink)
  std::vector<SelectSlot> kept;                // S <= 1000: the best so far
};

// Bit i of blocked (word i / 64, bit i % 64) set: instance i may not join.
inline bool is_blocked(const std::uint64_t* blocked, int i) {
  return (blocked[i >> 6] >> (i & 63)) & 1u;
}

// Sets the bit of every listed instance with alpha_i > 0 or y_i > 0 (not
// alpha_i <= 0 and y_i <= 0). Listing the active set is enough in the
// solver: every positive is active and alpha is 0.0 off the active set.
void block_ineligible(const std::vector<int>& instances, const double* alpha, const double* y,
                      std::uint64_t* blocked);

// Appends up to S eligible instances (their bit clear in blocked) to active.
// w_hash: the weights with index >= 1. columns: D lists of (instance, value)
// by descending value; only 10*S entries of a longer column are read, from
// the end matching the weight's sign. slot_of: N entries, all -1 on entry
// and on return (an instance's slot during the phase). Adds the scoring and
// selection durations to prod_time and select_time. The importance samples
// are drawn from random.
void candidate_search(const NewHash& w_hash, int S, const FeatureColumns& columns, int* slot_of,
                      const std::uint64_t* blocked, std::vector<int>& active, SearchBuffers& buf,
                      double& prod_time, double& select_time,
                      RandomSource& random = RandomSource::shared());

}  // namespace ostra
