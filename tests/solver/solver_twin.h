// Test-only reference twin of the per-class solve: the coordinate pass, the
// shrink and the candidate search (scoring, ordered-slot and linear-time
// selection) written plainly, over the Problem's own rows and the weight
// table updated at every change of a weight. It draws from rand() in the same
// places, order and number as Vantrel::active_set_CD, so with the same seed
// both must give the same weights bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "solver/importance_sampling.h"
#include "solver/new_hash.h"
#include "solver/rand_shuffle.h"
#include "data/types.h"
#include "solver/vantrel.h"

namespace ostra {

namespace twin {

struct Result {
  SparseVec w;  // non-zero weights in order of first update
  int w_nnz = 0;
  int a_nnz = 0;
};

inline bool eligible(int i, const std::vector<double>& alpha, const std::vector<double>& y) {
  return alpha[i] <= 0 && y[i] <= 0;
}

// Scores every instance read from the columns of the (sampled) weights and
// appends up to S eligible ones, best last, to active.
inline void search(const Vantrel& vt, const NewHash& table, int S, std::vector<double>& prod,
                   const std::vector<double>& alpha, const std::vector<double>& y,
                   std::vector<int>& active) {
  SparseVec sampled;
  if (table.nnz > 100)
    importance_samples(table, static_cast<int>(table.nnz / 10.0), sampled);
  else
    hash_to_sv(table, sampled);
  std::vector<int> cand;
  const long L = 10L * S;
  for (const auto& [j, wj] : sampled) {
    if (j == 0) continue;
    SparseVec col;
    vt.columns.copy_column(j, col);
    const long len = static_cast<long>(col.size());
    std::vector<long> read;
    if (len <= L) {
      for (long q = 0; q < len; ++q) read.push_back(q);
    } else if (wj > 0) {
      for (long q = 0; q < L; ++q) read.push_back(q);
    } else {
      for (long q = len - 1; q >= len - L; --q) read.push_back(q);
    }
    for (long q : read) {
      const int i = col[q].first;
      if (prod[i] == kUnscored) {
        cand.push_back(i);
        prod[i] = 0.0;
      }
      prod[i] += col[q].second * wj;
    }
  }

  if (S > 1000) {
    if (static_cast<long>(cand.size()) > S)
      std::nth_element(cand.begin(), cand.begin() + S, cand.end(), ScoreComp(prod.data()));
    int taken = 0;
    for (size_t q = 0; q < cand.size() && taken < S; ++q) {
      if (!eligible(cand[q], alpha, y)) continue;
      active.push_back(cand[q]);
      ++taken;
    }
  } else if (S > 0) {
    // Slots by ascending score; a newcomer goes below the equal ones.
    std::vector<std::pair<int, double>> slots(S, {-1, kUnscored});
    for (int i : cand) {
      if (!eligible(i, alpha, y)) continue;
      const double s = prod[i];
      if (!(s > slots[0].second)) continue;
      int p = 1;
      while (p < S && slots[p].second < s) {
        slots[p - 1] = slots[p];
        ++p;
      }
      slots[p - 1] = {i, s};
    }
    for (const auto& sl : slots)
      if (sl.first != -1) active.push_back(sl.first);
  }
  for (int i : cand) prod[i] = kUnscored;
}

// Class k on the caller's own buffers (y set on pos, everything else idle);
// table is an empty weight table, left as the solve ends it.
inline Result solve(const Vantrel& vt, int k, const std::vector<double>& y, NewHash& table) {
  const int N = vt.N;
  const std::vector<int>& pos = vt.pos_lists[k];
  std::vector<double> prod(N, kUnscored), alpha(N, 0.0), w(vt.D, 0.0), v(vt.D, 0.0);

  std::vector<int> active(pos.begin(), pos.end());
  const int cap = N / 10;
  int m = static_cast<int>(std::min<long>(10L * pos.size(), cap));
  long negatives = 0;
  for (int i = 0; i < N; ++i) negatives += !(y[i] > 0);
  if (negatives == 0) m = 0;
  if (16 * negatives < N) {
    std::vector<int> negative_list;
    for (int i = 0; i < N; ++i)
      if (!(y[i] > 0)) negative_list.push_back(i);
    for (int d = 0; d < m; ++d) active.push_back(negative_list[std::rand() % negatives]);
  } else {
    for (int d = 0; d < m; ++d) {
      int i = std::rand() % N;
      while (y[i] > 0) i = std::rand() % N;
      active.push_back(i);
    }
  }

  std::vector<int> order;  // features in order of first update
  std::vector<bool> seen(vt.D, false);
  int select = 100;
  const double lam = vt.lambda;
  for (int pass = 1; pass <= 15; ++pass) {
    shuffle_with_rand(active);
    for (int i : active) {
      const SparseVec& row = *vt.data[i];
      double s = 0.0;
      for (const auto& [j, x] : row) s += w[j] * x;
      const double G = y[i] * s - 1.0 + alpha[i] * (1.0 / (2.0 * vt.cost));
      double a = alpha[i] - G / vt.Q_diag[i];
      if (a < 0) a = 0;
      const double delta = (a - alpha[i]) * y[i];
      if (!(std::fabs(delta) > 0)) continue;
      alpha[i] = a;
      for (const auto& [j, x] : row) {
        if (!seen[j]) order.push_back(j);
        seen[j] = true;
        v[j] += x * delta;
        if (j == 0) {
          w[0] = v[0];
          continue;
        }
        double u = 0.0;
        if (std::fabs(v[j]) > lam) u = v[j] > 0 ? v[j] - lam : v[j] + lam;
        if (u != 0.0 || w[j] != 0.0) table.set(j, u);
        w[j] = u;
      }
    }
    if (pass == 15) break;
    size_t kept = 0;
    for (int i : active)
      if (alpha[i] > 0 || y[i] > 0) active[kept++] = i;
    active.resize(kept);
    select = static_cast<int>(std::min<long>(std::max<long>(select, active.size()), cap));
    search(vt, table, select, prod, alpha, y, active);
  }

  Result r;
  r.w_nnz = table.nnz;
  r.a_nnz = static_cast<int>(active.size());
  for (int j : order)
    if (w[j] != 0.0) r.w.push_back({j, w[j]});
  return r;
}

}  // namespace twin

}  // namespace ostra
