// The training set by feature for the candidate search, and the other
// transposes of the set-up (classes to their instances).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "data/types.h"
#include "solver/unfilled_vector.h"

namespace ostra {

// The training set by feature, for the candidate search: column j is
// entries start[j] to start[j+1]-1 of instance and value. Two flat arrays
// rather than a heap block of 16-byte pairs per column: the search streams
// the columns from memory, and 12 bytes an entry are a quarter less to move.
struct FeatureColumns {
  std::vector<long> start;  // D+1 offsets
  UnfilledVector<int> instance;
  UnfilledVector<double> value;
  long length(int j) const { return start[j + 1] - start[j]; }
  // out becomes column j as (instance, value) pairs.
  void copy_column(int j, SparseVec& out) const {
    out.resize(length(j));
    for (long q = 0; q < length(j); ++q) out[q] = {instance[start[j] + q], value[start[j] + q]};
  }
};

// The D columns of the N rows: column j lists (i, x) for every entry (j, x)
// of rows[i], by descending x. Equal values lie as std::sort with ValueComp
// leaves them from ascending i, whatever the number of threads (num_threads
// >= 1) that count, place and sort the entries. beside, if given, is called
// once, on one of those threads, while the others sort: serial work of the
// caller that does not touch the rows' columns.
FeatureColumns sorted_columns(const std::vector<const SparseVec*>& rows, int N, int D,
                              int num_threads, const std::function<void()>& beside = {});
// out becomes K lists; out[l] lists, ascending, every i with l in lists[i]
// (i twice if l is there twice), whatever the number of threads (>= 1).
void index_transpose(const std::vector<std::vector<int>>& lists, int N, int K,
                     std::vector<std::vector<int>>& out, int num_threads);

// Orders (index, value) pairs by descending value.
struct ValueComp {
  bool operator()(const std::pair<int, double>& a, const std::pair<int, double>& b) const {
    return a.second > b.second;
  }
};

}  // namespace ostra
