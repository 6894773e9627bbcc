// What rank 0 needs to know of the training rows, which it does not keep
// when worker processes train: the statistics line "d=", the rows the solver
// cannot use, whether every row is of unit length, and the checksum behind
// the run record's data identity. Gathered a stretch of rows at a time, in
// file order, as the reader hands them over, or at once from rows kept.
#pragma once

#include "data/problem.h"
#include "model/run_record.h"

namespace ostra {

struct RowFigures {
  long long entries = 0;  // of every row, the bias entry included
  long unbounded = 0;     // rows whose squared norm is not a finite number
  bool unit_rows = true;  // every row of unit length or without features
  // Every row's length and entries, then its class count and indices.
  Checksum rows_sum;

  // Adds the next rows of the file (rows.data, with their rows.labels).
  void add(const Problem& rows);
};

// The figures of every row of train.
RowFigures row_figures(const Problem& train);

}  // namespace ostra
