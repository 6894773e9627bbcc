// The open-addressing weight table of the solver.
#include "solver/new_hash.h"

#include <algorithm>

namespace ostra {

namespace {

constexpr int kInitialSize = 128;

// Slot for key under a table of `size` slots: the first slot from the key's
// scattered start that holds the key or is empty (linear probing, wrapping).
int find_slot(const std::vector<std::pair<int, double>>& slots, int size, const int* perm,
              int key) {
  const int mask = size - 1;
  int p = perm[key] & mask;
  while (slots[p].first != key && slots[p].first != -1) p = (p + 1) & mask;
  return p;
}

}  // namespace

NewHash::NewHash(HashPerm* perm)
    : index_map(perm), slots(kInitialSize, {-1, 0.0}), size(kInitialSize), nnz(0) {}

void NewHash::set(int key, double value) {
  const int p = find_slot(slots, size, index_map->perm.data(), key);
  const bool fresh = slots[p].first == -1;
  slots[p] = {key, value};
  if (!fresh) return;
  ++nnz;
  occupied.push_back(p);
  if (nnz > 0.75 * size) grow();
}

void NewHash::add_key(int key, const WeightPair* values) {
  const int p = find_slot(slots, size, index_map->perm.data(), key);
  if (slots[p].first != -1) return;
  slots[p] = {key, values[key].w};
  ++nnz;
  occupied.push_back(p);
  if (!(nnz > 0.75 * size)) return;
  refresh(values);
  grow();
}

void NewHash::refresh(const WeightPair* values) {
  for (int p : occupied) slots[p].second = values[slots[p].first].w;
}

void NewHash::grow() {
  const int* perm = index_map->perm.data();
  int new_size = size * 2;
  while (nnz > 0.75 * new_size) new_size *= 2;
  std::vector<std::pair<int, double>> grown(new_size, {-1, 0.0});
  // Re-insert in old slot order; weights that went back to 0.0 are dropped.
  std::vector<int> positions;
  positions.reserve(nnz);
  for (int q = 0; q < size; ++q) {
    const auto& s = slots[q];
    if (s.first == -1 || s.second == 0.0) continue;
    int r = find_slot(grown, new_size, perm, s.first);
    grown[r] = s;
    positions.push_back(r);
  }
  nnz = static_cast<int>(positions.size());
  slots.swap(grown);
  occupied.swap(positions);
  size = new_size;
}

void NewHash::clear() {
  // Resetting only the used slots keeps a clear after a small class cheap
  // even when an earlier class grew the table.
  for (int p : occupied) slots[p] = {-1, 0.0};
  occupied.clear();
  nnz = 0;
}

void occupied_in_slot_order(const NewHash& h, std::vector<int>& positions) {
  positions.clear();
  // Sorting the few used positions beats walking a mostly empty table; a
  // well-filled table is walked directly.
  if (static_cast<long>(h.nnz) * 16 < h.size) {
    positions = h.occupied;
    std::sort(positions.begin(), positions.end());
    return;
  }
  positions.reserve(h.nnz);
  for (int p = 0; p < h.size; ++p)
    if (h.slots[p].first != -1) positions.push_back(p);
}

void hash_to_sv(const NewHash& h, SparseVec& out) {
  out.clear();
  std::vector<int> positions;
  occupied_in_slot_order(h, positions);
  for (int p : positions) {
    const auto& s = h.slots[p];
    if (s.second != 0.0) out.push_back(s);  // NaN counts as non-zero
  }
}

}  // namespace ostra
