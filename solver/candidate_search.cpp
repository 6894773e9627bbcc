// The candidate search between two coordinate passes.
#include "candidate_search.h"

#include <algorithm>

#include <omp.h>

#include "importance_sampling.h"

namespace ostra {

namespace {

constexpr int kExactWeightLimit = 100;   // above: sample the weights
constexpr int kOrderedSlotLimit = 1000;  // above: linear-time selection

// The score of every candidate lies anywhere in prod: fetch it this many
// candidates ahead. Eligibility comes from the bitmap (N / 8 bytes, in the
// core's first cache), not from alpha and y.
constexpr size_t kAhead = 8;

void score(const NewHash& w_hash, int S, const std::vector<SparseVec>& columns, double* prod,
           SearchBuffers& buf, RandomSource& random) {
  if (w_hash.nnz > static_cast<double>(kExactWeightLimit))
    importance_samples(w_hash, static_cast<int>(w_hash.nnz / 10.0), buf.sampled, random);
  else
    hash_to_sv(w_hash, buf.sampled);

  const long L = 10L * S;
  // No phase scores more candidates than it reads column entries: with room
  // for that many, a touch appends its instance unconditionally and counts
  // it only when it is new. Whether an instance is new is a coin toss for a
  // branch.
  size_t reads = 0;
  for (const auto& [j, wj] : buf.sampled)
    if (j != 0) reads += static_cast<size_t>(std::min<long>(columns[j].size(), L));
  if (buf.candidates.size() < reads) buf.candidates.resize(reads);
  int* const found = buf.candidates.data();
  size_t found_count = 0;
  auto touch = [&](const std::pair<int, double>& e, double wj) {
    const int i = e.first;
    const double p = prod[i];
    const bool fresh = p == kUnscored;
    found[found_count] = i;
    found_count += fresh;
    prod[i] = (fresh ? 0.0 : p) + e.second * wj;
  };
  // The scores of a column's instances lie anywhere in prod: fetch a few
  // entries ahead. The walk goes down from first when step is -1.
  auto walk = [&](const std::pair<int, double>* first, long n, long step, double wj) {
    constexpr long kAhead = 24;
    for (long q = 0; q < n; ++q) {
      if (q + kAhead < n) __builtin_prefetch(prod + first[(q + kAhead) * step].first, 1);
      touch(first[q * step], wj);
    }
  };
  for (const auto& [j, wj] : buf.sampled) {
    if (j == 0) continue;
    const SparseVec& col = columns[j];
    const long len = static_cast<long>(col.size());
    if (len == 0) continue;
    if (len <= L)
      walk(col.data(), len, 1, wj);
    else if (wj > 0)
      walk(col.data(), L, 1, wj);
    else
      walk(col.data() + len - 1, L, -1, wj);
  }
  buf.candidate_count = found_count;
}

// The S best-scored candidates first (ties in no defined order), then the
// eligible ones among them, in that order. The partition runs over copies of
// the scores next to the instances, not over lookups in prod: the same
// comparisons, so the same arrangement, without a random read per comparison.
void select_large(int S, const std::uint64_t* blocked, std::vector<int>& active,
                  std::vector<std::pair<double, int>>& scored) {
  if (static_cast<long>(scored.size()) > S)
    std::nth_element(scored.begin(), scored.begin() + S, scored.end(),
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                       return a.first > b.first;
                     });
  int taken = 0;
  for (size_t q = 0; q < scored.size() && taken < S; ++q) {
    if (is_blocked(blocked, scored[q].second)) continue;
    active.push_back(scored[q].second);
    ++taken;
  }
}

// The S best eligible candidates, lowest first. A candidate must beat the
// lowest kept score; among equal scores the latest arrival counts as the
// lower, so it is the first to leave and comes first in the result. The kept
// ones form a min-heap under that order: each entry costs O(log S), where
// keeping them sorted would shift up to S slots per entry.
struct Lower {
  bool operator()(const SelectSlot& a, const SelectSlot& b) const {
    if (a.score != b.score) return a.score < b.score;
    return a.arrival > b.arrival;
  }
};

struct Higher {
  bool operator()(const SelectSlot& a, const SelectSlot& b) const { return Lower()(b, a); }
};

void select_small(int S, const std::uint64_t* blocked, std::vector<int>& active,
                  const std::vector<std::pair<double, int>>& scored,
                  std::vector<SelectSlot>& heap) {
  if (S <= 0) return;
  heap.clear();
  int arrival = 0;
  for (const auto& [s, i] : scored) {
    if (is_blocked(blocked, i)) continue;
    // Free slots count as kUnscored, which a candidate must beat too.
    const double lowest = static_cast<int>(heap.size()) < S ? kUnscored : heap.front().score;
    if (!(s > lowest)) continue;
    if (static_cast<int>(heap.size()) == S) {
      std::pop_heap(heap.begin(), heap.end(), Higher());
      heap.back() = {s, arrival++, i};
    } else {
      heap.push_back({s, arrival++, i});
    }
    std::push_heap(heap.begin(), heap.end(), Higher());
  }
  std::sort(heap.begin(), heap.end(), Lower());
  for (const auto& slot : heap) active.push_back(slot.instance);
}

}  // namespace

void block_ineligible(const std::vector<int>& instances, const double* alpha, const double* y,
                      std::uint64_t* blocked) {
  for (const int i : instances)
    if (!(alpha[i] <= 0 && y[i] <= 0)) blocked[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void candidate_search(const NewHash& w_hash, int S, const std::vector<SparseVec>& columns,
                      double* prod, const std::uint64_t* blocked, std::vector<int>& active,
                      SearchBuffers& buf, double& prod_time, double& select_time,
                      RandomSource& random) {
  double t = omp_get_wtime();
  score(w_hash, S, columns, prod, buf, random);
  double t2 = omp_get_wtime();
  prod_time += t2 - t;

  // The candidates' scores, in order of first touch, copied out of prod as
  // prod returns to idle: one walk over the scattered entries instead of one
  // for the selection and one for the reset.
  const int* cand = buf.candidates.data();
  const size_t n = buf.candidate_count;
  buf.scored.resize(n);
  std::pair<double, int>* out = buf.scored.data();
  for (size_t q = 0; q < n; ++q) {
    if (q + kAhead < n) __builtin_prefetch(prod + cand[q + kAhead], 1);
    const int i = cand[q];
    out[q].first = prod[i];
    out[q].second = i;
    prod[i] = kUnscored;
  }
  buf.candidate_count = 0;
  if (S > kOrderedSlotLimit)
    select_large(S, blocked, active, buf.scored);
  else
    select_small(S, blocked, active, buf.scored, buf.heap);
  select_time += omp_get_wtime() - t2;
}

}  // namespace ostra
