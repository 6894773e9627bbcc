// The solver's open-addressing weight table (NewHash) and its weight pairs.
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

}  // namespace ostra
