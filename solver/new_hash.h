// The solver's sparse toolkit: transposes and the open-addressing weight table.
#pragma once

#include <utility>
#include <vector>

#include "data/types.h"

namespace ostra {

// Weight w_j and dual sum v_j of one feature, side by side: the coordinate
// pass reads w_j for the sum of a row and then updates v_j and w_j of the same
// features, so one cache line serves all three accesses.
struct WeightPair {
  double w = 0.0;
  double v = 0.0;
};

// Scatter table of a NewHash: a random permutation of 0..D-1.
struct HashPerm {
  std::vector<int> perm;
  int D = 0;
};

// Map from feature index (1..D-1) to weight with linear probing over a
// power-of-two slot array. Key -1 marks an empty slot (value 0.0). Entries
// are never removed singly: a key set back to 0.0 stays occupied until the
// next growth (which drops zero entries) or clear.
struct NewHash {
  HashPerm* index_map;
  std::vector<std::pair<int, double>> slots;
  int size;
  int nnz;
  // Positions of the occupied slots in order of insertion (nnz entries), so
  // that clear and the slot-order walks cost what was used, not size.
  std::vector<int> occupied;

  explicit NewHash(HashPerm* perm);
  void set(int key, double value);
  // For a caller that keeps the values in a dense array (values[key].w) and
  // leaves the slots' values stale between calls of refresh: inserts key
  // when absent. The table then goes through the same states as under
  // set(key, values[key].w) for every change of a value, provided add_key is
  // called whenever an absent key's value becomes non-zero (so an absent
  // key's value is always 0.0): a growth step reads the dense values.
  void add_key(int key, const WeightPair* values);
  // Every occupied slot's value becomes values[key].w.
  void refresh(const WeightPair* values);
  // Every slot empty, nnz 0; the grown size is kept.
  void clear();

 private:
  // Called when the last insertion put nnz above 3/4 of size.
  void grow();
};

// out: (key, value) of every occupied slot holding a non-zero value, in slot
// order.
void hash_to_sv(const NewHash& h, SparseVec& out);

// positions: the occupied slot positions of h in ascending slot order.
void occupied_in_slot_order(const NewHash& h, std::vector<int>& positions);

// The training set by feature, for the candidate search: column j is
// entries start[j] to start[j+1]-1 of instance and value. Two flat arrays
// rather than a heap block of 16-byte pairs per column: the search streams
// the columns from memory, and 12 bytes an entry are a quarter less to move.
struct FeatureColumns {
  std::vector<long> start;  // D+1 offsets
  std::vector<int> instance;
  std::vector<double> value;
  long length(int j) const { return start[j + 1] - start[j]; }
  // out becomes column j as (instance, value) pairs.
  void copy_column(int j, SparseVec& out) const {
    out.resize(length(j));
    for (long q = 0; q < length(j); ++q) out[q] = {instance[start[j] + q], value[start[j] + q]};
  }
};

// The D columns of the N rows: column j lists (i, x) for every entry (j, x)
// of rows[i], by descending x. Equal values lie as std::sort with ValueComp
// leaves them from ascending i, whichever of the num_threads threads sorts
// a column.
FeatureColumns sorted_columns(const std::vector<const SparseVec*>& rows, int N, int D,
                              int num_threads);
// out becomes K lists; out[l] lists, ascending, every i with l in lists[i].
void index_transpose(const std::vector<std::vector<int>>& lists, int N, int K,
                     std::vector<std::vector<int>>& out);

// Orders (index, value) pairs by descending value.
struct ValueComp {
  bool operator()(const std::pair<int, double>& a, const std::pair<int, double>& b) const {
    return a.second > b.second;
  }
};

}  // namespace ostra
