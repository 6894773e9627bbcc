// The training file read once, its seeded split into folds, and each fold's
// training and held-out parts as the trainer and the scorer take them, with
// the transform fitted on the fold's training part alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/problem.h"
#include "data/types.h"
#include "input/instance_reader.h"
#include "input/transform.h"
#include "tune/tune_options.h"

namespace ostra {

// Rows in output numbering (features from 1, no bias, as read), labels as
// ids numbered by first appearance over the whole file, as written
// (a label written twice in a row kept twice, as the reader keeps it).
struct TuneData {
  std::vector<SparseVec> rows;
  std::vector<std::vector<int>> labels;
  std::vector<std::string> label_names;  // id -> name
};

// Reads options.train_path in options.from (and options.labels_path) as
// ostraprep reads it; throws with a one-line message naming the file.
TuneData read_tune_data(const TuneOptions& options);

// part[i]: the fold row i is held out in, 0..folds-1. The rows are put in
// an order drawn from seed and dealt out in turn, so the folds' sizes
// differ by at most one and one seed always gives the same split.
std::vector<int> fold_split(size_t rows, int folds, std::uint64_t seed);
// part[i]: 0 for the round(fraction * rows) rows held out (first in the
// drawn order), 1 for the rest.
std::vector<int> holdout_split(size_t rows, double fraction, std::uint64_t seed);

// One fold: its training part as ostrafit would read the prepared file of
// those rows (bias first, classes and D as the reader numbers them there),
// its held-out part as ostrapredict would score it (bias first, labels as
// whole-file ids).
struct Fold {
  Transform transform;  // fitted on the training part
  Problem train;        // labels in the fold's class numbering
  int D = 1;            // one more than the largest feature index of train
  std::vector<std::string> class_names;  // fold class -> name
  std::vector<int> class_label;          // fold class -> whole-file label id
  std::vector<int64_t> label_count;      // per whole-file id: training rows carrying it
  Problem heldout;                       // labels as whole-file ids
};

// The fold whose held-out part is the rows with part[i] == held_out.
Fold make_fold(const TuneData& data, const std::vector<int>& part, int held_out, bool tfidf,
               bool l2);

// Sets the process-wide sizes the solver and the class order read
// (Problem::D, K, label_name_list) to the fold's.
void describe_fold(const Fold& fold);

}  // namespace ostra
