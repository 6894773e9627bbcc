// The tf-idf and row-normalisation transform: fitted over a data file,
// saved and loaded as a transform file, applied to a row.
//
// Faults are thrown as an InputError naming the file (and line).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/types.h"

namespace ostra {

// The fitted transform. df is indexed by output feature index; an index at
// or past its end has df 0.
struct Transform {
  bool tfidf = false;
  bool l2 = false;
  int64_t N = 0;
  std::vector<int64_t> df;
  // One more than the largest feature index of the fitted file: a row's
  // features at or past it are dropped by apply_transform, since the fitted
  // file never had them and their idf would be the largest of all. 0 when
  // the transform does not say (files of version 1).
  int64_t features = 0;
  // A loaded transform whose largest feature index lies far beyond what its
  // df lines fill keeps them here instead, as (feature, df) by rising
  // feature, and df is empty: memory then grows with the file, not with the
  // index a line names.
  std::vector<std::pair<int, int64_t>> sparse_df;
  // idf by feature (or by entry of sparse_df), filled by compute_idf.
  std::vector<double> idf;
};

constexpr int kTransformVersion = 2;

// idf_j = ln((1 + N) / (1 + df_j)) + 1.
double idf_of(const Transform& t, int feature);
// Fills t.idf; call after the last count_document or after loading, before
// apply_transform.
void compute_idf(Transform& t);
// Scratch for finding a feature written twice in a row: the row's indices,
// sorted (grows with the longest row, not with the largest index).
struct RowScratch {
  std::vector<int> indices;
  // Entries apply_transform dropped at or past the transform's features,
  // over every row it was given.
  int64_t dropped = 0;
};

// Adds the instance to the document frequencies: each feature with a
// non-zero value counts once, however often it is written in the row.
void count_document(const SparseVec& row, Transform& t, RowScratch& scratch);
// Drops the entries at or past t.features (counted in scratch.dropped),
// multiplies by idf (tfidf, from t.idf), then divides by the L2 norm (l2)
// unless the norm is 0. A feature written twice counts once, with its summed
// value, in the norm. The norm of finite values is finite and above 0
// whenever a value is not 0, even where the sum of squares would overflow
// or underflow.
void apply_transform(const Transform& t, SparseVec& row, RowScratch& scratch);

void save_transform(const Transform& t, const std::string& path);
Transform load_transform(const std::string& path);

}  // namespace ostra
