// Top-k classes of instances given as compressed sparse rows, for callers
// that hold their data in memory rather than in a data file.
#pragma once

#include <cstdint>

#include "data/csr_rows.h"
#include "model/model_store.h"

namespace ostra {

// Writes row i's k best classes to labels[i*k ..] and their scores to
// scores[i*k ..], best first; among equal scores the lower class index comes
// first. The candidates of a row are the classes with a weight on one of its
// features (the bias included), as the programs score them; a row with fewer
// than k candidates is padded with class -1 and score -infinity. Features
// beyond the model's are ignored. Rows are split over num_thread threads;
// k >= 1, num_thread >= 1.
void rank_rows(const StaticModel& model, const CsrRows& rows, int k, int num_thread,
               int32_t* labels, double* scores);

}  // namespace ostra
