// Test-only exact reference for one class: plain dual coordinate descent of
// F(alpha) = 1/2 |w(alpha)|^2 + 1/(4C) sum alpha_i^2 - sum alpha_i over all N
// instances, cyclic order, run until the duality gap P(w) + F(alpha) (zero at
// the optimum) is negligible.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/types.h"

namespace ostra {

struct ReferenceResult {
  std::vector<double> w;  // dense, D entries
  double primal = 0.0;    // P(w)
  double gap = 0.0;       // P(w) + F(alpha) at the end
  int passes = 0;
};

// P(w) = 1/2 |w|^2 + lambda sum_{j>=1} |w_j| + C sum_i max(0, 1 - y_i w.x_i)^2.
inline double primal_objective(const std::vector<const SparseVec*>& rows,
                               const std::vector<double>& y, const std::vector<double>& w,
                               double lambda, double C) {
  double reg = 0.0;
  for (size_t j = 0; j < w.size(); ++j) {
    reg += 0.5 * w[j] * w[j];
    if (j >= 1) reg += lambda * std::fabs(w[j]);
  }
  double loss = 0.0;
  for (size_t i = 0; i < rows.size(); ++i) {
    double s = 0.0;
    for (const auto& [j, x] : *rows[i]) s += w[j] * x;
    const double m = 1.0 - y[i] * s;
    if (m > 0) loss += m * m;
  }
  return reg + C * loss;
}

inline double dense_primal(const std::vector<const SparseVec*>& rows, const std::vector<double>& y,
                           const SparseVec& w_sv, int D, double lambda, double C) {
  std::vector<double> w(D, 0.0);
  for (const auto& [j, x] : w_sv) w[j] = x;
  return primal_objective(rows, y, w, lambda, C);
}

inline ReferenceResult reference_solve(const std::vector<const SparseVec*>& rows,
                                       const std::vector<double>& y, int D, double lambda, double C,
                                       double rel_gap = 1e-11, int max_passes = 200000) {
  const int N = static_cast<int>(rows.size());
  std::vector<double> alpha(N, 0.0), v(D, 0.0), q(N, 1.0 / (2 * C));
  ReferenceResult r;
  r.w.assign(D, 0.0);
  for (int i = 0; i < N; ++i)
    for (const auto& [j, x] : *rows[i]) q[i] += x * x;
  auto thresh = [&](int j) {
    if (j == 0) return v[0];
    if (v[j] > lambda) return v[j] - lambda;
    if (v[j] < -lambda) return v[j] + lambda;
    return 0.0;
  };
  for (r.passes = 1; r.passes <= max_passes; ++r.passes) {
    for (int i = 0; i < N; ++i) {
      double s = 0.0;
      for (const auto& [j, x] : *rows[i]) s += r.w[j] * x;
      const double G = y[i] * s - 1.0 + alpha[i] / (2 * C);
      const double a = std::max(0.0, alpha[i] - G / q[i]);
      const double d = (a - alpha[i]) * y[i];
      alpha[i] = a;
      if (d == 0.0) continue;
      for (const auto& [j, x] : *rows[i]) {
        v[j] += x * d;
        r.w[j] = thresh(j);
      }
    }
    if (r.passes % 20 != 0) continue;
    double dual = 0.0;  // F(alpha)
    for (int j = 0; j < D; ++j) dual += 0.5 * r.w[j] * r.w[j];
    for (int i = 0; i < N; ++i) dual += alpha[i] * alpha[i] / (4 * C) - alpha[i];
    r.primal = primal_objective(rows, y, r.w, lambda, C);
    r.gap = r.primal + dual;
    if (r.gap <= rel_gap * std::max(1.0, std::fabs(r.primal))) break;
  }
  return r;
}

}  // namespace ostra
