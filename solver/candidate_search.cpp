// The candidate search between two coordinate passes.
#include "solver/candidate_search.h"

#include <algorithm>

#include <omp.h>

#include "solver/importance_sampling.h"

namespace ostra {

namespace {

constexpr int kExactWeightLimit = 100;   // above: sample the weights
constexpr int kOrderedSlotLimit = 1000;  // above: linear-time selection

void score(const NewHash& w_hash, int S, const FeatureColumns& columns, int* slot_of,
           const std::uint64_t* blocked, const std::vector<int>& active, SearchBuffers& buf,
           RandomSource& random) {
  if (w_hash.nnz > static_cast<double>(kExactWeightLimit))
    importance_samples(w_hash, static_cast<int>(w_hash.nnz / 10.0), buf.sampled, random);
  else
    hash_to_sv(w_hash, buf.sampled);

  const long L = 10L * S;
  // Each instance a phase touches gets the next slot of scored, where its
  // score is summed, and slot_of remembers the slot: the random reads go to
  // an int per instance instead of a double, and the scores end up side by
  // side in order of first touch with nothing left to gather. Whether a
  // touch is an instance's first is a coin toss for a branch: every touch
  // writes the next free slot's instance, and only a first touch takes the
  // slot. Before each column there is room for all its entries to be new,
  // so the list never holds more than N + 10 S + 2 slots.
  //
  // Slot 0 is a sink that no selection reads. For the ordered selection the
  // listed instances that may not join point at it: in the solver they are
  // the whole active set, the instances that share the most features with
  // the weights, and their touches then take no slot and cost the
  // selection nothing. The linear-time selection's partition depends on
  // every entry it is given, so there every instance gets its slot.
  if (buf.scored.empty()) buf.scored.resize(1);
  std::pair<double, int>* slots = buf.scored.data();
  slots[0] = {0.0, -1};
  const bool sink_blocked = S <= kOrderedSlotLimit;
  if (sink_blocked)
    for (const int i : active)
      if (is_blocked(blocked, i)) slot_of[i] = 0;
  int taken = 1;
  auto touch = [&](int i, double x, double wj) {
    const int known = slot_of[i];
    const bool fresh = known < 0;
    const int slot = fresh ? taken : known;
    slots[taken].second = i;
    const double base = fresh ? 0.0 : slots[slot].first;
    slots[slot].first = base + x * wj;
    slot_of[i] = slot;
    taken += fresh;
  };
  // The slots of a column's instances lie anywhere in slot_of: fetch a few
  // entries ahead. The walk goes down from first when step is -1.
  const int* instance = columns.instance.data();
  const double* value = columns.value.data();
  auto walk = [&](long first, long n, long step, double wj) {
    constexpr long kAhead = 24;
    for (long q = 0; q < n; ++q) {
      const long at = first + q * step;
      if (q + kAhead < n) __builtin_prefetch(slot_of + instance[at + kAhead * step], 1);
      touch(instance[at], value[at], wj);
    }
  };
  for (const auto& [j, wj] : buf.sampled) {
    if (j == 0) continue;
    const long len = columns.length(j);
    if (len == 0) continue;
    const size_t room = static_cast<size_t>(taken) + static_cast<size_t>(std::min(len, L)) + 1;
    if (buf.scored.size() < room) {
      buf.scored.resize(room);
      slots = buf.scored.data();
    }
    const long first = columns.start[j];
    if (len <= L)
      walk(first, len, 1, wj);
    else if (wj > 0)
      walk(first, L, 1, wj);
    else
      walk(first + len - 1, L, -1, wj);
  }
  buf.scored_count = static_cast<size_t>(taken - 1);
  for (int q = 1; q < taken; ++q) slot_of[slots[q].second] = -1;
  if (sink_blocked)
    for (const int i : active) slot_of[i] = -1;
}

// The S best-scored candidates first (ties in no defined order), then the
// eligible ones among them, in that order. The partition runs over copies of
// the scores next to the instances, not over lookups by instance: the same
// comparisons, so the same arrangement, without a random read per comparison.
void select_large(int S, const std::uint64_t* blocked, std::vector<int>& active,
                  std::pair<double, int>* scored, size_t n) {
  if (static_cast<long>(n) > S)
    std::nth_element(scored, scored + S, scored + n,
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                       return a.first > b.first;
                     });
  int taken = 0;
  for (size_t q = 0; q < n && taken < S; ++q) {
    if (is_blocked(blocked, scored[q].second)) continue;
    active.push_back(scored[q].second);
    ++taken;
  }
}

// The S best eligible candidates, lowest first: the highest scores above
// kUnscored (NaN never counts), among equal scores the earlier in scored
// first, listed from the lowest of them up. This is what a min-heap of S
// gives when a candidate enters only by beating the lowest kept score; a
// heap costs two walks of log S levels with a poorly predicted branch on
// each for every entry, which is most of the selection.
//
// Instead the candidates that beat the bar are appended to kept, and when
// kept reaches 2 S a partition keeps its S best and raises the bar to the
// lowest of them. The bar never exceeds the S-th best score so far, so
// every candidate of the final S enters kept; a later one that only ties
// the bar ranks below the S kept above it and may stay out.
struct Better {
  bool operator()(const SelectSlot& a, const SelectSlot& b) const {
    if (a.score != b.score) return a.score > b.score;
    return a.arrival < b.arrival;
  }
};

void select_small(int S, const std::uint64_t* blocked, std::vector<int>& active,
                  const std::pair<double, int>* scored, size_t n, std::vector<SelectSlot>& kept) {
  if (S <= 0) return;
  kept.clear();
  const size_t limit = 2 * static_cast<size_t>(S);
  auto keep_best = [&] {
    std::nth_element(kept.begin(), kept.begin() + (S - 1), kept.end(), Better());
    kept.resize(S);
  };
  double bar = kUnscored;
  for (size_t q = 0; q < n; ++q) {
    const double s = scored[q].first;
    if (!(s > bar)) continue;
    const int i = scored[q].second;
    if (is_blocked(blocked, i)) continue;
    kept.push_back({s, static_cast<int>(q), i});
    if (kept.size() < limit) continue;
    keep_best();
    bar = kept[S - 1].score;
  }
  if (kept.size() > static_cast<size_t>(S)) keep_best();
  std::sort(kept.begin(), kept.end(), Better());
  for (auto slot = kept.rbegin(); slot != kept.rend(); ++slot) active.push_back(slot->instance);
}

}  // namespace

void block_ineligible(const std::vector<int>& instances, const double* alpha, const double* y,
                      std::uint64_t* blocked) {
  for (const int i : instances)
    if (!(alpha[i] <= 0 && y[i] <= 0)) blocked[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void candidate_search(const NewHash& w_hash, int S, const FeatureColumns& columns, int* slot_of,
                      const std::uint64_t* blocked, std::vector<int>& active, SearchBuffers& buf,
                      double& prod_time, double& select_time, RandomSource& random) {
  double t = omp_get_wtime();
  score(w_hash, S, columns, slot_of, blocked, active, buf, random);
  double t2 = omp_get_wtime();
  prod_time += t2 - t;

  std::pair<double, int>* scored = buf.scored.data() + 1;  // past the sink
  if (S > kOrderedSlotLimit)
    select_large(S, blocked, active, scored, buf.scored_count);
  else
    select_small(S, blocked, active, scored, buf.scored_count, buf.kept);
  select_time += omp_get_wtime() - t2;
}

}  // namespace ostra
