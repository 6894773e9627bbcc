// The per-class solver of the trainer.
//
// For class k with label signs y_i (+1 carries k, -1 otherwise) it minimises
//   P(w) = 1/2 |w|^2 + lambda sum_{j>=1} |w_j| + C sum_i max(0, 1 - y_i w.x_i)^2
// through its dual over alpha >= 0, with v = sum_i alpha_i y_i x_i and
// w = soft-threshold(v, lambda) (the bias w_0 = v_0 is not thresholded):
//   F(alpha) = 1/2 |w|^2 + 1/(4C) sum_i alpha_i^2 - sum_i alpha_i.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "solver/feature_columns.h"
#include "solver/new_hash.h"
#include "solver/param.h"
#include "data/problem.h"
#include "solver/random_source.h"
#include "solver/unfilled_vector.h"
#include "data/types.h"

namespace ostra {

// Whether row holds some feature index more than once (scratch is work
// space). Rows whose indices ascend are answered without it.
bool has_repeated_feature(const SparseVec& row, std::vector<int>& scratch);
// row with each feature once, at its first place, its values summed in the
// order written.
SparseVec summed_features(const SparseVec& row);

class Vantrel {
 public:
  // Builds the shared views of the training set and every thread's scratch
  // buffers in their idle state. param->num_thread must be >= 1. Without a
  // seed every thread's weight table gets a permutation of its own, drawn in
  // thread order from rand() (num_thread x (D-1) values), and every thread
  // but the first gets a random stream of its own; with param->seed
  // one permutation is drawn from the seed alone and every table uses it.
  explicit Vantrel(Param* param);

  // Takes param's cost, lambda and early stop for the classes solved from
  // now on, keeping everything built from the rows: the same solver as one
  // built with these options. Call between solves, never during one.
  void set_setting(const Param& param);

  // Trains class k on the calling thread's slices (index t):
  // slot_of[t], alpha[t], y[t], wv[t], w_hash[t]. The caller sets y to +1.0
  // on pos before the call and back to -1.0 after it. On return w_out holds
  // every non-zero weight once, in order of first update (bias first when
  // non-zero), and every slice but y is idle again. Every random choice
  // (initial negatives, shuffles, importance samples) is drawn from random.
  void active_set_CD(int k, const std::vector<int>& pos, int* slot_of, double* alpha,
                     const double* y, WeightPair* wv, NewHash* w_hash, SparseVec& w_out,
                     RandomSource& random = RandomSource::shared());

  Problem* train;
  Problem* heldout;  // stored only
  double lambda;
  double cost;
  // N rows, shared with the Problem, but for a row that holds a feature more
  // than once: it points at a copy holding each feature once, summed.
  std::vector<const SparseVec*> data;
  // The same rows packed end to end (row i is entries row_start[i] to
  // row_start[i+1]-1): the coordinate passes walk rows over and over, and one
  // contiguous block of 12-byte entries costs fewer cache misses than one
  // heap block of 16-byte pairs per row.
  std::vector<long> row_start;  // N+1 offsets
  UnfilledVector<int> row_feature;
  UnfilledVector<double> row_value;
  FeatureColumns columns;  // D columns, each by descending value
  std::vector<std::vector<int>> labels;
  int D;
  int N;
  int K;
  int num_thread;
  std::optional<std::uint64_t> seed;  // set: per-class generators (-s)
  std::optional<double> stop_eps;     // set: early stop (-e)
  bool quiet;                         // -q: no log line per class
  std::vector<double> Q_diag;         // |x_i|^2 + 1/(2C)
  // Per-thread scratch, T entries each; the idle state is given per member.
  std::vector<std::vector<int>> slot_of;         // N values, all -1 (search slots)
  std::vector<std::vector<int>> pos_lists;       // K lists: instances carrying k
  std::vector<std::vector<double>> alpha;        // N values, all 0.0
  std::vector<std::vector<double>> y;            // N values, all -1.0
  std::vector<std::vector<WeightPair>> wv;       // D pairs (w_j, v_j), all 0.0
  std::vector<std::unique_ptr<NewHash>> w_hash;  // empty
  // Without a seed: the random stream of thread t >= 1 (entry t - 1); thread
  // 0 draws from rand() itself.
  std::vector<std::unique_ptr<RandStream>> rand_streams;

 private:
  std::vector<SparseVec> summed_rows_;  // the copies data points at
  // One per w_hash entry, or with a seed one that every entry shares.
  std::vector<std::unique_ptr<HashPerm>> perms_;
};

}  // namespace ostra
