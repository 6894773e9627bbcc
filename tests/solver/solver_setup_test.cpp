// Construction of the solver object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "tests/solver/solver_fixtures.h"

namespace ostra {

namespace {

// Builds solver objects from small training sets and checks the state the constructor leaves: the
// shared rows, the columns sorted by value, the diagonal, the positive lists and the buffers of
// each thread. Expected numbers are worked out by hand or recomputed from the input rows. The
// permutation tests replay rand(), which is global, so each one reseeds right before construction
// and expected_perm must make its draws in the same order as the constructor.
std::vector<int> expected_perm(int D) {
  std::vector<int> p(D);
  std::iota(p.begin(), p.end(), 0);
  for (int i = 1; i < D; ++i) {
    int m = std::rand() % (i + 1);
    if (m != i) std::swap(p[i], p[m]);
  }
  return p;
}

TEST(VantrelSetup, SharedViewsOfTheTrainingSet) {
  // Feature 4 is carried by nobody; class 2 by nobody.
  Problem prob = make_problem({{{1, 2.0}, {3, -1.0}}, {}, {{1, 5.0}, {2, 0.5}}, {{1, -3.0}}},
                              {{0}, {1, 0}, {}, {0}}, 5, 3);
  Param param = make_param(&prob, 0.25, 1.0, 1);
  Vantrel vt(&param);
  EXPECT_EQ(vt.N, 4);
  EXPECT_EQ(vt.D, 5);
  EXPECT_EQ(vt.K, 3);
  EXPECT_EQ(vt.lambda, 0.25);
  EXPECT_EQ(vt.cost, 1.0);
  EXPECT_EQ(vt.train, &prob);
  // Pointer equality: a row without repeated features is referenced, not copied, so the problem
  // must outlive the solver.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vt.data[i], prob.data[i].get());
  EXPECT_EQ(vt.labels, prob.labels);
  // Column j spans start[j] to start[j + 1]. The bias has 4 entries, feature 1 has 3, features 2
  // and 3 one each; feature 4 has none, so the last two offsets are equal.
  ASSERT_EQ(vt.columns.start, (std::vector<long>{0, 4, 7, 8, 9, 9}));
  // Feature 1 is 2.0 in row 0, 5.0 in row 2 and -3.0 in row 3; by descending value that is rows 2,
  // 0, 3.
  EXPECT_EQ(std::vector<int>(vt.columns.instance.begin() + 4, vt.columns.instance.begin() + 7),
            (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(std::vector<double>(vt.columns.value.begin() + 4, vt.columns.value.begin() + 7),
            (std::vector<double>{5.0, 2.0, -3.0}));
  EXPECT_EQ(vt.pos_lists, (std::vector<std::vector<int>>{{0, 1, 3}, {1}, {}}));
  // Q_diag: |x_i|^2 (bias included) + 1/(2C).
  EXPECT_DOUBLE_EQ(vt.Q_diag[0], 1 + 4 + 1 + 0.5);
  EXPECT_DOUBLE_EQ(vt.Q_diag[1], 1.5);  // bias only, C = 1
  EXPECT_DOUBLE_EQ(vt.Q_diag[2], 1 + 25 + 0.25 + 0.5);
}

// A feature written several times in a row (the reader keeps every entry)
// counts as one entry holding the sum; rows without a repeat stay shared.
TEST(VantrelSetup, RepeatedFeaturesEnterAsTheirSum) {
  Problem prob = make_problem({{{1, 1.0}, {1, 2.0}},
                               {{3, 1.0}, {1, 2.0}},
                               {{2, 0.5}, {3, 1.0}, {2, 0.25}, {2, 0.25}},
                               {{1, 4.0}}},
                              {{0}, {0}, {}, {}}, 4, 1);
  Param param = make_param(&prob, 0.1, 1.0, 2);
  Vantrel vt(&param);
  EXPECT_EQ(*vt.data[0], (SparseVec{{0, 1.0}, {1, 3.0}}));
  // Feature 2 sums to 0.5 + 0.25 + 0.25 = 1.0, although feature 3 stands between its entries.
  EXPECT_EQ(*vt.data[2], (SparseVec{{0, 1.0}, {2, 1.0}, {3, 1.0}}));
  EXPECT_EQ(vt.data[1], prob.data[1].get());  // out of order, no repeat
  EXPECT_EQ(vt.data[3], prob.data[3].get());
  EXPECT_EQ(*prob.data[0], (SparseVec{{0, 1.0}, {1, 1.0}, {1, 2.0}}));  // left as read
  // Offsets count merged entries: the rows hold 2, 3, 3 and 2, bias included.
  EXPECT_EQ(vt.row_start, (std::vector<long>{0, 2, 5, 8, 10}));
  EXPECT_EQ(vt.Q_diag[0], 1 + 9 + 0.5);  // (1 + 2)^2, not 1^2 + 2^2
  EXPECT_EQ(vt.Q_diag[2], 1 + 1 + 1 + 0.5);
  EXPECT_EQ(vt.columns.start, (std::vector<long>{0, 4, 7, 8, 10}));
  SparseVec column;
  vt.columns.copy_column(1, column);
  EXPECT_EQ(column, (SparseVec{{3, 4.0}, {0, 3.0}, {1, 2.0}}));

  // One scratch vector serves all the rows, so what an earlier call leaves in it must not affect
  // the next answer.
  std::vector<int> scratch;
  for (const auto& [row, repeated] : std::vector<std::pair<SparseVec, bool>>{
           {{}, false},
           {{{0, 1.0}, {5, 1.0}, {9, 1.0}}, false},
           {{{9, 1.0}, {0, 1.0}, {5, 1.0}}, false},
           {{{5, 1.0}, {0, 1.0}, {5, 1.0}}, true},
           {{{0, 1.0}, {0, 1.0}}, true}})
    EXPECT_EQ(has_repeated_feature(row, scratch), repeated) << row.size();
}

TEST(VantrelSetup, ColumnsSortedByDescendingValue) {
  std::srand(21);
  std::vector<SparseVec> rows(200);
  // Values are whole numbers from -3 to 3, so ties are common and explicit zeros occur; a zero
  // still counts as a carried entry.
  for (auto& r : rows)
    for (int j = 1; j < 6; ++j)
      if (std::rand() % 2) r.push_back({j, (std::rand() % 7) - 3.0});
  Problem prob = make_problem(rows, std::vector<std::vector<int>>(200), 6, 1);
  Param param = make_param(&prob, 0.1, 2.0, 1);
  Vantrel vt(&param);
  for (int j = 0; j < 6; ++j) {
    SparseVec c;
    vt.columns.copy_column(j, c);
    size_t carriers = 0;
    for (const auto& r : rows)
      carriers += static_cast<size_t>(
          std::count_if(r.begin(), r.end(), [j](const auto& e) { return e.first == j; }));
    // The local rows lack the bias that make_problem adds, so column 0 is expected to hold every
    // row.
    EXPECT_EQ(c.size(), j == 0 ? rows.size() : carriers) << j;
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), ValueComp())) << j;
    for (const auto& [i, x] : c) {
      auto it = std::find(rows[i].begin(), rows[i].end(), std::make_pair(j, x));
      EXPECT_TRUE(j == 0 || it != rows[i].end());
    }
  }
}

TEST(VantrelSetup, BuffersStartIdleAndPermutationsFollowOneSequence) {
  Problem prob = make_problem({{{1, 1.0}}, {{2, 1.0}}, {}}, {{0}, {0}, {}}, 40, 1);
  Param param = make_param(&prob, 0.1, 1.0, 2);
  std::srand(99);
  // Each call draws 39 values, p0 first, so thread 1 must continue the sequence where thread 0
  // stopped.
  const std::vector<int> p0 = expected_perm(40), p1 = expected_perm(40);
  const int next = std::rand();
  std::srand(99);
  Vantrel vt(&param);
  EXPECT_EQ(std::rand(), next);  // exactly 2 x (D-1) values consumed
  ASSERT_EQ(vt.w_hash.size(), 2u);
  EXPECT_EQ(vt.w_hash[0]->index_map->perm, p0);
  EXPECT_EQ(vt.w_hash[1]->index_map->perm, p1);
  EXPECT_NE(p0, p1);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(vt.w_hash[t]->index_map->D, 40);
    EXPECT_EQ(vt.w_hash[t]->size, 128);
    EXPECT_EQ(vt.w_hash[t]->nnz, 0);
    // Buffers indexed by instance have 3 entries, while wv below is indexed by feature and has 40.
    EXPECT_EQ(vt.slot_of[t], std::vector<int>(3, -1));
    EXPECT_EQ(vt.alpha[t], std::vector<double>(3, 0.0));
    EXPECT_EQ(vt.y[t], std::vector<double>(3, -1.0));
    ASSERT_EQ(vt.wv[t].size(), 40u);
    for (const WeightPair& e : vt.wv[t]) {
      EXPECT_EQ(e.w, 0.0);
      EXPECT_EQ(e.v, 0.0);
    }
  }
}

// With D = 1 the shuffle loop has no step, so even three threads leave rand() at its first value.
// Zero classes give no positive lists.
TEST(VantrelSetup, SingleFeatureDrawsNothing) {
  Problem prob = make_problem({{}, {}}, {{}, {}}, 1, 0);
  Param param = make_param(&prob, 0.1, 1.0, 3);
  std::srand(5);
  const int first = std::rand();
  std::srand(5);
  Vantrel vt(&param);
  EXPECT_EQ(std::rand(), first);
  EXPECT_EQ(vt.w_hash[2]->index_map->perm, std::vector<int>{0});
  EXPECT_TRUE(vt.pos_lists.empty());
}

}  // namespace

}  // namespace ostra
