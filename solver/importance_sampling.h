// Sampled estimate of a class's weights for the candidate search.
#pragma once

#include "solver/new_hash.h"
#include "solver/random_source.h"

namespace ostra {

// out: (feature, sign(w_j) * c_j * total / n) for every occupied slot of h
// that received c_j >= 1 of n samples drawn with probability proportional to
// |w_j| (the bias key 0 has weight 0), in slot order, each key at most once.
// total is the L1 norm of the non-bias weights, so the estimate has expected
// value w and the same L1 norm. Draws n uniform reals in [0, 1] from random
// (rand() by default). n <= 0 or an empty table leave out empty.
void importance_samples(const NewHash& h, int n, SparseVec& out,
                        RandomSource& random = RandomSource::shared());

}  // namespace ostra
