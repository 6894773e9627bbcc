// The candidate search between two coordinate passes.
#include "candidate_search.h"

#include <algorithm>

#include <omp.h>

#include "importance_sampling.h"

namespace {

constexpr int kExactWeightLimit = 100;   // above: sample the weights
constexpr int kOrderedSlotLimit = 1000;  // above: linear-time selection

inline bool eligible(int i, const double* alpha, const double* y) {
  return alpha[i] <= 0 && y[i] <= 0;
}

// Leaves in prod[i] a sum of column value times weight, an estimate when the weights are sampled
// or a column is cut short. Each index reached is listed once in buf.candidates.
void score(const NewHash& w_hash, int S, const std::vector<SparseVec>& columns,
           double* prod, SearchBuffers& buf, RandomSource& random) {
  if (w_hash.nnz > static_cast<double>(kExactWeightLimit))
    importance_samples(w_hash, static_cast<int>(w_hash.nnz / 10.0),
                       buf.sampled, random);
  else
    hash_to_sv(w_hash, buf.sampled);

  // Long arithmetic keeps 10 * S from overflowing int; S = 5 reads at most 50 entries per column.
  const long L = 10L * S;
  auto touch = [&](const std::pair<int, double>& e, double wj) {
    const int i = e.first;
    // kUnscored marks an index not met yet, so the sum must start from 0 here rather than add to
    // the marker.
    if (prod[i] == kUnscored) {
      buf.candidates.push_back(i);
      prod[i] = 0.0;
    }
    prod[i] += e.second * wj;
  };
  for (const auto& [j, wj] : buf.sampled) {
    if (j == 0) continue;
    const SparseVec& col = columns[j];
    const long len = static_cast<long>(col.size());
    if (len == 0) continue;
    if (len <= L) {
      for (const auto& e : col) touch(e, wj);
    } else if (wj > 0) {
      // If a column is sorted by descending value, its front gives the largest products for a
      // positive weight and its back for a negative one.
      for (long q = 0; q < L; ++q) touch(col[q], wj);
    } else {
      for (long q = len - 1; q >= len - L; --q) touch(col[q], wj);
    }
  }
}

void select_large(int S, double* prod, const double* alpha, const double* y,
                  std::vector<int>& active, std::vector<int>& cand) {
  // The partition brings the S best to the front, unsorted. It reorders cand, which is harmless:
  // the caller then only walks it to reset prod.
  if (static_cast<long>(cand.size()) > S)
    std::nth_element(cand.begin(), cand.begin() + S, cand.end(),
                     ScoreComp(prod));
  int taken = 0;
  for (size_t q = 0; q < cand.size() && taken < S; ++q) {
    if (!eligible(cand[q], alpha, y)) continue;
    active.push_back(cand[q]);
    ++taken;
  }
}

// slots[0] is the lowest. A candidate must beat the lowest; among equal
// scores the newcomer goes before the kept ones, so the earlier one survives
// longer.
void select_small(int S, const double* prod, const double* alpha,
                  const double* y, std::vector<int>& active,
                  const std::vector<int>& cand,
                  std::vector<std::pair<int, double>>& slots) {
  if (S <= 0) return;
  slots.assign(S, {-1, kUnscored});
  for (int i : cand) {
    if (!eligible(i, alpha, y)) continue;
    const double s = prod[i];
    if (!(s > slots[0].second)) continue;
    int p = 1;
    // Lower slots shift down over the dropped lowest: scores {1, 4, 6} with s = 5 become {4, 5,
    // 6}.
    while (p < S && slots[p].second < s) {
      slots[p - 1] = slots[p];
      ++p;
    }
    slots[p - 1] = {i, s};
  }
  // Slots still at -1 were never filled, as fewer than S candidates qualified.
  for (const auto& sl : slots)
    if (sl.first != -1) active.push_back(sl.first);
}

}  // namespace

// Expects prod at kUnscored throughout and buf.candidates empty; appends to active and adds to
// both times.
void candidate_search(const NewHash& w_hash, int S,
                      const std::vector<SparseVec>& columns, double* prod,
                      const double* alpha, const double* y,
                      std::vector<int>& active, SearchBuffers& buf,
                      double& prod_time, double& select_time,
                      RandomSource& random) {
  double t = omp_get_wtime();
  score(w_hash, S, columns, prod, buf, random);
  double t2 = omp_get_wtime();
  prod_time += t2 - t;

  if (S > kOrderedSlotLimit)
    select_large(S, prod, alpha, y, active, buf.candidates);
  else
    select_small(S, prod, alpha, y, active, buf.candidates, buf.slots);
  select_time += omp_get_wtime() - t2;

  // Restores that state for the next call, after selection has read the scores, at a cost set by
  // the candidates rather than the length of prod.
  for (int i : buf.candidates) prod[i] = kUnscored;
  buf.candidates.clear();
}
