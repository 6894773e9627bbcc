// In-memory training sets for the solver tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "solver/class_solve.h"
#include "solver/param.h"
#include "data/problem.h"
#include "data/types.h"
#include "solver/vantrel.h"

namespace ostra {

// rows without the bias; it is added here as the reader would.
inline Problem make_problem(const std::vector<SparseVec>& rows,
                            const std::vector<std::vector<int>>& labels, int D, int K) {
  Problem p;
  for (const auto& r : rows) {
    auto row = std::make_unique<SparseVec>();
    row->push_back({0, 1.0});
    row->insert(row->end(), r.begin(), r.end());
    p.data.push_back(std::move(row));
  }
  p.labels = labels;
  p.N = static_cast<int>(rows.size());
  Problem::D = D;
  Problem::K = K;
  return p;
}

inline Param make_param(Problem* train, double lambda, double cost, int T) {
  Param param;
  param.train = train;
  param.lambda = lambda;
  param.cost = cost;
  param.num_thread = T;
  return param;
}

// A learnable multi-label set: each class has three signature features that
// its positives usually carry, plus `noise` random features per row. Class c
// is given to an instance with probability share[c]. Seeds rand().
inline double uniform01() { return std::rand() / 2147483648.0; }

inline Problem make_learnable(int N, int d, const std::vector<double>& share, int noise,
                              unsigned seed) {
  std::srand(seed);
  const int K = static_cast<int>(share.size());
  std::vector<SparseVec> rows(N);
  std::vector<std::vector<int>> labels(N);
  for (int i = 0; i < N; ++i) {
    std::vector<double> x(d + 1, 0.0);
    for (int c = 0; c < K; ++c) {
      if (uniform01() >= share[c]) continue;
      labels[i].push_back(c);
      for (int s = 0; s < 3; ++s) {
        int j = 1 + (c * 3 + s) % d;
        if (uniform01() < 0.8) x[j] += 0.5 + uniform01();
      }
    }
    for (int n = 0; n < noise; ++n) x[1 + std::rand() % d] += uniform01();
    for (int j = 1; j <= d; ++j)
      if (x[j] != 0.0) rows[i].push_back({j, x[j]});
  }
  return make_problem(rows, labels, d + 1, K);
}

}  // namespace ostra
