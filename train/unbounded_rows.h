// Instances the solver cannot use: those whose squared norm overflows (huge
// feature values). The solver leaves them out, so a data set of them would
// train to an all-zero model unnoticed; the trainers warn instead.
#pragma once

#include <string>

#include "data/types.h"

namespace ostra {

struct Problem;

// Whether row's squared norm is not a finite number.
bool unbounded_row(const SparseVec& row);

// The warning line (ending in a newline) for count such instances; "" when
// there are none.
std::string unbounded_rows_warning(long count);

// The warning line for the instances of train whose squared norm is not a
// finite number; "" when there are none.
std::string unbounded_rows_warning(const Problem& train);

}  // namespace ostra
