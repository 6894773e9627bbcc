// Active-set dual coordinate descent for one class.
//
// Primal: P(w) = 1/2 |w|^2 + lambda sum_{j>=1} |w_j| + C sum_i max(0, 1 - y_i w.x_i)^2.
// Dual over alpha >= 0, with v = sum_i alpha_i y_i x_i, w_0 = v_0 and
// w_j = soft-threshold(v_j, lambda) for j >= 1:
//   F(alpha) = 1/2 |w|^2 + 1/(4C) sum_i alpha_i^2 - sum_i alpha_i.
// Only the instances of an active set are updated; a schedule of at most 15
// passes with a candidate search between two passes.
//
// Without a tolerance every class runs all 15 passes. With one (eps), a
// pass after the first ends the solve when it lowered F by at most eps
// times what the first pass lowered it, and a class that has not come
// that far by the 15th pass runs on, up to 50 passes: the large classes of
// real data are still far from their optimum after 15.
//
// An update of alpha_i by d lowers the quadratic model of F along i by
// -d (G_i + Q_ii d / 2), with G_i = y_i w.x_i - 1 + alpha_i / (2C) as the
// pass reaches i (the model's curvature Q_ii bounds F's, which the soft
// threshold only flattens); the pass's sum of these is its progress. The
// ratio to the first pass, which starts from alpha = 0, does not depend on
// the scale of the problem: at every C and lambda a converging class stops
// once its passes gain little, and a search that adds violating negatives
// makes the next pass gain again, so the class runs on. The stopping pass
// covers every positive and every instance the last search added.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sstream>

#include <omp.h>

#include "solver/candidate_search.h"
#include "solver/rand_shuffle.h"
#include "solver/vantrel.h"

namespace ostra {

namespace {

constexpr int kPasses = 15;         // the schedule without a tolerance
constexpr int kPassesWithStop = 50;  // the most a tolerance lets a class run
constexpr int kInitialSelect = 100;
constexpr int kReserve = 1000;

// Instances of pos counted once (pos is ascending, an instance may list the
// class twice).
int distinct_count(const std::vector<int>& pos) {
  int n = 0;
  for (size_t q = 0; q < pos.size(); ++q)
    if (q == 0 || pos[q] != pos[q - 1]) ++n;
  return n;
}

std::once_flag log_precision_once;

// v += delta x_i over row i (len entries), then w_j = soft-threshold(v_j,
// lam) for j >= 1 and w_0 = v_0. Every feature of the row is written to
// trail at trail_count, which counts it when its v_j was 0.0; the caller
// makes room for the whole row. Returns the new count.
//
// Branch-free where the branches are coin tosses: |v_j| > lam exactly when
// |v_j| - lam > 0, and copysign(|v_j| - lam, v_j) is v_j - lam or v_j + lam
// to the last bit (rounding is symmetric in the sign).
inline size_t update_row(const int* feature, const double* value, long len, double delta,
                         double lam, WeightPair* wv, NewHash* w_hash, int* trail,
                         size_t trail_count) {
  for (long q = 0; q < len; ++q) {
    const int j = feature[q];
    WeightPair& e = wv[j];
    const double old_v = e.v;
    const double old_w = e.w;
    trail[trail_count] = j;
    trail_count += old_v == 0.0;
    const double vj = old_v + value[q] * delta;
    const double excess = std::fabs(vj) - lam;
    double u = excess > 0 ? std::copysign(excess, vj) : 0.0;
    if (j == 0) u = vj;
    e.v = vj;
    e.w = u;
    // The table holds keys only during a pass (the values live in w); a key
    // enters when its weight leaves zero.
    if (u != 0.0 && old_w == 0.0 && j != 0) w_hash->add_key(j, wv);
  }
  return trail_count;
}

}  // namespace

void Vantrel::active_set_CD(int k, const std::vector<int>& pos, int* slot_of, double* alpha,
                            const double* y, WeightPair* wv, NewHash* w_hash, SparseVec& w_out,
                            RandomSource& random) {
  const double C = cost;
  const double inv_2c = 1.0 / (2.0 * C);

  // The first active set: the positives, then m random negatives (repeats allowed). With no
  // negative at all the draw could never end, so none is drawn. Rejecting
  // positives costs N / negatives draws per negative, without bound for a
  // class nearly every instance carries; such a class draws from the list of
  // its negatives instead (the same uniform distribution).
  std::vector<int> active;
  active.reserve(kReserve);
  active.assign(pos.begin(), pos.end());
  const int cap = N / 10;
  int m = static_cast<int>(std::min<long>(10L * pos.size(), cap));
  const long negatives = N - distinct_count(pos);
  if (negatives <= 0) m = 0;
  if (m > 0 && 16 * negatives < N) {
    std::vector<int> negative_list;
    negative_list.reserve(negatives);
    for (int i = 0; i < N; ++i)
      if (!(y[i] > 0)) negative_list.push_back(i);
    for (int d = 0; d < m; ++d) active.push_back(negative_list[random.below(negatives)]);
  } else {
    for (int d = 0; d < m; ++d) {
      int i = static_cast<int>(random.below(N));
      while (y[i] > 0) i = static_cast<int>(random.below(N));
      active.push_back(i);
    }
  }

  // Features whose v_j was 0.0 when updated: the first trail_count entries.
  // A row's update appends each of its features and counts the ones that
  // qualify, with room made for the whole row first: whether v_j is 0.0 is
  // a poor bet for a branch.
  std::vector<int> trail(kReserve);
  size_t trail_count = 0;
  // Kept from one solve to the next on a thread: the lists grow to the
  // largest phase once instead of being mapped and faulted in anew by every
  // class.
  thread_local SearchBuffers search;
  std::vector<std::uint64_t> blocked((N + 63) / 64, 0);  // see candidate_search

  int select = kInitialSelect;
  int searches = 0;
  const bool may_stop = stop_eps.has_value();
  const double eps = may_stop ? *stop_eps : 0.0;
  const int passes = may_stop ? kPassesWithStop : kPasses;
  double first_progress = 0.0;
  double sub_time = 0.0, prod_time = 0.0, select_time = 0.0;

  const double lam = lambda;
  while (true) {
    sub_time -= omp_get_wtime();
    shuffle_with_rand(active, random);
    const int* feature = row_feature.data();
    const double* value = row_value.data();
    const long* start = row_start.data();
    const size_t count = active.size();
    double progress = 0.0;  // the pass's decrease of F, for -e
    // The rows of the active set lie anywhere in memory and the weights they
    // read anywhere in wv. The sum of a row is one chain of dependent
    // additions, which leaves the memory system idle: it fetches the rows
    // two instances ahead, and the weights of the next instance's row (with
    // them the v_j that an update of that row reads).
    for (size_t at = 0; at < count; ++at) {
      const int i = active[at];
      if (at + 2 < count) {
        const int far = active[at + 2];
        for (long q = start[far]; q < start[far + 1]; q += 16) __builtin_prefetch(feature + q);
        for (long q = start[far]; q < start[far + 1]; q += 8) __builtin_prefetch(value + q);
      }
      if (at + 3 < count) __builtin_prefetch(start + active[at + 3]);
      if (at + 1 < count) {
        const int near = active[at + 1];
        for (long q = start[near]; q < start[near + 1]; ++q) __builtin_prefetch(wv + feature[q], 1);
        __builtin_prefetch(alpha + near);
        __builtin_prefetch(y + near);
        __builtin_prefetch(Q_diag.data() + near);
      }
      const long begin = start[i], end = start[i + 1];
      double s = 0.0;
      for (long q = begin; q < end; ++q) s += wv[feature[q]].w * value[q];
      const double yi = y[i];
      const double ai = alpha[i];
      const double G = yi * s - 1.0 + ai * inv_2c;
      double a = ai - G / Q_diag[i];
      if (a < 0) a = 0;
      if (may_stop) {  // only -e reads the progress
        const double step = a - ai;
        progress -= step * (G + 0.5 * Q_diag[i] * step);
      }
      const double delta = (a - ai) * yi;
      if (!(std::fabs(delta) > 0)) continue;
      alpha[i] = a;
      if (trail.size() < trail_count + (end - begin))
        trail.resize(2 * (trail_count + (end - begin)));
      trail_count = update_row(feature + begin, value + begin, end - begin, delta, lam, wv, w_hash,
                               trail.data(), trail_count);
    }
    w_hash->refresh(wv);  // the search and the log read the table
    sub_time += omp_get_wtime();
    if (searches == passes - 1) break;
    if (may_stop) {
      if (searches == 0) first_progress = progress;
      else if (progress <= eps * first_progress) break;
    }

    // Shrink: keep positives and instances still carrying dual weight.
    size_t kept = 0;
    for (int i : active)
      if (alpha[i] > 0 || y[i] > 0) active[kept++] = i;
    active.resize(kept);

    select = static_cast<int>(std::min<long>(std::max<long>(select, active.size()), cap));
    ++searches;
    block_ineligible(active, alpha, y, blocked.data());
    candidate_search(*w_hash, select, columns, slot_of, blocked.data(), active, search, prod_time,
                     select_time, random);
    for (const int i : active) blocked[i >> 6] = 0;
  }

  // The class's log line; the precision stays at 3 for the rest of the process. The
  // line is composed first so that concurrent threads interleave whole lines.
  std::call_once(log_precision_once, [] { std::cerr.precision(3); });
  if (!quiet) {
    std::ostringstream line;
    line.precision(3);
    line << "k=" << k << ", #pos=" << pos.size() << ", #act_iter=" << searches
         << ", w_nnz=" << w_hash->nnz << ", a_nnz=" << active.size() << ", prod_time=" << prod_time
         << ", select_time=" << select_time << ", sub_time=" << sub_time << '\n';
    std::cerr << line.str() << std::flush;
  }

  // The non-zero weights in order of first update, then every touched
  // entry back to idle.
  w_out.clear();
  for (size_t q = 0; q < trail_count; ++q) {
    const int j = trail[q];
    if (wv[j].w != 0.0) w_out.push_back({j, wv[j].w});
    wv[j] = WeightPair{};
  }
  w_hash->clear();
  for (int i : active) alpha[i] = 0.0;
}

}  // namespace ostra
