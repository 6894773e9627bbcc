// The solver against its plain reference twin: with the same seed both must
// give the same weights bit for bit, the same log counts and the same number
// of draws from rand().
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/solver/solver_fixtures.h"
#include "tests/solver/solver_twin.h"

namespace ostra {

namespace {

struct Counts {
  int w_nnz = -1, a_nnz = -1;
};

// Solves class k on thread 0 and reads the counts from its log line.
Counts solve_logged(Vantrel& vt, int k, SparseVec& w_out) {
  std::ostringstream text;
  std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
  solve_class(vt, 0, k, w_out);
  std::cerr.rdbuf(old);
  Counts c;
  const std::string line = text.str();
  const size_t at = line.find(", w_nnz=");
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, ", w_nnz=%d, a_nnz=%d", &c.w_nnz, &c.a_nnz) != 2)
    ADD_FAILURE() << "log line: [" << line << "]";
  return c;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Solves every class with both, in order, each from the same seed; the weight
// tables of both persist across classes, as a worker thread's does.
void expect_twins(Vantrel& vt, const std::vector<const char*>& names, unsigned seed) {
  NewHash table(vt.w_hash[0]->index_map);
  for (int k = 0; k < vt.K; ++k) {
    SCOPED_TRACE(names[k]);
    std::srand(seed + k);
    SparseVec w_out;
    const Counts got = solve_logged(vt, k, w_out);
    const int next_draw = std::rand();

    std::srand(seed + k);
    std::vector<double> y(vt.N, -1.0);
    for (int i : vt.pos_lists[k]) y[i] = 1.0;
    const twin::Result want = twin::solve(vt, k, y, table);
    EXPECT_EQ(std::rand(), next_draw) << "a different number of draws";
    table.clear();

    EXPECT_EQ(got.w_nnz, want.w_nnz);
    EXPECT_EQ(got.a_nnz, want.a_nnz);
    ASSERT_EQ(w_out.size(), want.w.size());
    for (size_t q = 0; q < w_out.size(); ++q) {
      EXPECT_EQ(w_out[q].first, want.w[q].first) << "entry " << q;
      EXPECT_TRUE(same_bits(w_out[q].second, want.w[q].second))
          << "feature " << w_out[q].first << ": " << w_out[q].second << " vs " << want.w[q].second;
    }
    EXPECT_EQ(vt.w_hash[0]->size, table.size) << "grown table sizes differ";
  }
}

TEST(SolverTwin, SameWeightsBitForBitOnEveryKindOfClass) {
  // N = 12000: the selection cap N/10 = 1200 lets a class of 1800 positives
  // reach the linear-time selection (above 1000); the small L1 weight and the
  // noise features give the middle class more than 100 weights, so its
  // search samples them.
  const std::vector<const char*> names = {"small class",          "over 100 weights",
                                          "selection above 1000", "all positive",
                                          "no positive",          "all but one positive"};
  Problem prob = make_learnable(12000, 300, {0.002, 0.05, 0.15, 1.0, 0.0, 0.0}, 12, 71);
  for (int i = 0; i < prob.N; ++i)
    if (i != 4321) prob.labels[i].push_back(5);
  Param param = make_param(&prob, 0.01, 1.0, 1);
  Vantrel vt(&param);
  ASSERT_GT(vt.pos_lists[2].size(), 1000u);
  ASSERT_GT(vt.N / 10, 1000);

  // Twice over: the second round starts from the grown table.
  for (int round = 0; round < 2; ++round) expect_twins(vt, names, 5 + round);

  SparseVec w_out;
  EXPECT_GT(solve_logged(vt, 1, w_out).w_nnz, 100) << "no sampled search";
}

TEST(SolverTwin, SameWeightsUnderTiedScores) {
  // Unit feature values over few features: many instances read the same
  // sampled columns and tie exactly, so the order among equal scores counts.
  std::srand(73);
  const int N = 3000;
  std::vector<SparseVec> rows(N);
  std::vector<std::vector<int>> labels(N);
  for (int i = 0; i < N; ++i) {
    for (int j = 1; j <= 40; ++j)
      if (std::rand() % 8 == 0) rows[i].push_back({j, 1.0});
    for (int c = 0; c < 3; ++c)
      if (std::rand() % (4 << (2 * c)) == 0) labels[i].push_back(c);
  }
  Problem prob = make_problem(rows, labels, 41, 3);
  Param param = make_param(&prob, 0.05, 1.0, 1);
  Vantrel vt(&param);
  expect_twins(vt, {"quarter", "sixteenth", "sixty-fourth"}, 11);
}

// All but one of 50,000 instances carry the class: drawing instances until a
// negative turns up would take about 50,000 draws for each of the 5,000
// negatives of the initial draw (and without bound as N grows). Drawn from
// the list of negatives, the solve makes one draw per negative, which the
// count of draws against the twin checks.
TEST(SolverTwin, ClassOfAllButOneInstanceEndsAndMatches) {
  const int N = 50000;
  std::vector<SparseVec> rows(N);
  std::vector<std::vector<int>> labels(N, std::vector<int>{0});
  labels[N / 3].clear();
  for (int i = 0; i < N; i += 1000) rows[i] = {{1, 1.0}};
  rows[N / 3] = {{1, 2.0}};
  Problem prob = make_problem(rows, labels, 2, 1);
  Param param = make_param(&prob, 0.1, 1.0, 1);
  Vantrel vt(&param);
  expect_twins(vt, {"all but one"}, 9);
}

}  // namespace

}  // namespace ostra
