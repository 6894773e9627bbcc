#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/model/model_store_fixtures.h"
#include "tests/predict/plain_scoring.h"
#include "predict/scoring.h"

namespace ostra {

namespace {

StaticModel emptyModel(int K, int D) {
  StaticModel m;
  m.K = K;
  m.D = D;
  for (int c = 0; c < K; ++c) m.label_name_list.push_back("c" + std::to_string(c));
  m.index_names();
  m.w = FeatureLists(std::vector<SparseVec>(D));
  return m;
}

std::vector<ScoredClass> fast(const StaticModel& m, const SparseVec& x, int k) {
  const ScoringIndex index = make_scoring_index(m);
  ScoringScratch s = make_scoring_scratch(m.K);
  std::vector<ScoredClass> out;
  top_k_of_instance(index, x, k, s, out);
  EXPECT_TRUE(s.touched.empty());
  for (double v : s.score) EXPECT_EQ(v, kUnscored);
  return out;
}

// Class and score of every rank, compared exactly.
void expectSame(const std::vector<ScoredClass>& got, const std::vector<ScoredClass>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t r = 0; r < got.size(); ++r) {
    EXPECT_EQ(got[r].cls, want[r].cls) << what << " rank " << r;
    EXPECT_EQ(got[r].score, want[r].score) << what << " rank " << r;
  }
}

// Random models full of equal scores: biases from three values, weights from
// a few, and a share of classes without a bias entry (a binary model) or all
// classes in the bias list, zeros included (a text model).
TEST(TopK, FastPathEqualsPlainScoringUnderTheTieRule) {
  std::mt19937 rng(3);
  const double biases[] = {-1.0, -0.5, 0.0};
  const double weights[] = {0.5, 1.0, -0.5, 0.25};
  for (int variant = 0; variant < 3; ++variant) {
    const int K = 300, D = 40;
    StaticModel m = emptyModel(K, D);
    std::vector<SparseVec> lists(D);
    for (int c = 0; c < K; ++c) {
      const bool has_bias = variant == 2 || rng() % 3 != 0;
      if (has_bias) lists[0].emplace_back(c, variant == 2 && c % 2 ? 0.0 : biases[rng() % 3]);
      for (int j = 1; j < D; ++j)
        if (rng() % 8 == 0) lists[j].emplace_back(c, weights[rng() % 4]);
    }
    std::shuffle(lists[0].begin(), lists[0].end(), rng);
    m.w = FeatureLists(lists);
    for (int i = 0; i < 60; ++i) {
      SparseVec x;
      // Variant 1 drops the bias entry from some instances: no class is then
      // a candidate by its bias.
      if (variant != 1 || i % 2 == 0) x.emplace_back(0, 1.0);
      for (int f = 0, n = rng() % 5; f < n; ++f)
        x.emplace_back(1 + rng() % (D + 5), rng() % 2 ? 1.0 : 2.0);
      for (int k : {1, 5, 100, 400})
        expectSame(fast(m, x, k), plain_top_k(m, x, k),
                   "variant " + std::to_string(variant) + " instance " + std::to_string(i) +
                       " k=" + std::to_string(k));
    }
  }
}

// Trained models give every class a bias. Where frequent features carry
// lists over most classes an instance touches nearly all of K (the dense
// path's regime); where lists are short it touches few (the sparse path's).
// Scores come from a few values so that ties abound, and a share of
// infinite weights makes NaN scores. Both paths and the chosen one must
// equal the plain scoring at every rank.
struct Regime {
  const char* name;
  int frequent_lists;  // features 1..frequent_lists hold most classes
  int rare_share;      // a class enters another feature's list with 1/rare_share
  bool infinite;       // some weights are +-infinity
};

void PrintTo(const Regime& r, std::ostream* os) { *os << r.name; }

class TopKRegime : public testing::TestWithParam<Regime> {};

TEST_P(TopKRegime, EveryPathEqualsPlainScoringAtEveryRank) {
  const Regime regime = GetParam();
  std::mt19937 rng(11);
  const double biases[] = {-1.0, -0.5, 0.0, 0.5};
  const double weights[] = {0.5, 1.0, -0.5, 0.25, -1.0};
  const int K = 400, D = 60;
  StaticModel m = emptyModel(K, D);
  std::vector<SparseVec> lists(D);
  for (int c = 0; c < K; ++c) {
    lists[0].emplace_back(c, biases[rng() % 4]);
    for (int j = 1; j < D; ++j) {
      const bool frequent = j <= regime.frequent_lists;
      if (frequent ? rng() % 10 != 0 : rng() % regime.rare_share == 0) {
        double w = weights[rng() % 5];
        if (regime.infinite && rng() % 50 == 0) w = rng() % 2 ? HUGE_VAL : -HUGE_VAL;
        lists[j].emplace_back(c, w);
      }
    }
  }
  for (SparseVec& list : lists) std::shuffle(list.begin(), list.end(), rng);
  m.w = FeatureLists(lists);
  const ScoringIndex index = make_scoring_index(m);
  ASSERT_TRUE(index.every_class_biased);
  ScoringScratch scratch = make_scoring_scratch(K);
  std::vector<ScoredClass> got;
  int dense = 0;
  for (int i = 0; i < 40; ++i) {
    SparseVec x = {{0, 1.0}};
    for (int j = 1; j < D + 3; ++j)
      if (rng() % 6 == 0) x.emplace_back(j, rng() % 3 ? 1.0 : 2.0);
    dense += dense_pays(index, x) ? 1 : 0;
    for (int k : {1, 5, 100}) {
      const std::vector<ScoredClass> want = plain_top_k(m, x, k);
      const std::string what =
          std::string(regime.name) + " instance " + std::to_string(i) + " k=" + std::to_string(k);
      top_k_sparse(index, x, k, scratch, got);
      expectSame(got, want, what + " sparse");
      top_k_dense(index, x, k, scratch, got);
      expectSame(got, want, what + " dense");
      top_k_of_instance(index, x, k, scratch, got);
      expectSame(got, want, what + " chosen");
    }
  }
  // The choice follows what the instances touch.
  if (regime.frequent_lists > 0)
    EXPECT_GT(dense, 20) << regime.name;
  else
    EXPECT_EQ(dense, 0) << regime.name;
  EXPECT_TRUE(scratch.touched.empty());
  for (double v : scratch.score) EXPECT_EQ(v, kUnscored);
}

INSTANTIATE_TEST_SUITE_P(Regimes, TopKRegime,
                         testing::Values(Regime{"MostClassesTouched", 8, 20, false},
                                         Regime{"MostTouchedWithNaN", 8, 20, true},
                                         Regime{"FewClassesTouched", 0, 150, false},
                                         Regime{"FewTouchedWithNaN", 0, 150, true}),
                         [](const testing::TestParamInfo<Regime>& p) { return p.param.name; });

// The dense path is for instances with the bias entry on models where every
// class has a bias; otherwise the sparse path decides the candidates.
TEST(TopK, DensePathOnlyWhereEveryClassIsACandidate) {
  StaticModel m = emptyModel(4, 2);
  m.w = FeatureLists(std::vector<SparseVec>{{{0, 1.0}, {1, 0.5}, {2, 0.0}}, {{3, 1.0}, {1, 1.0}}});
  EXPECT_FALSE(make_scoring_index(m).every_class_biased);
  EXPECT_FALSE(dense_pays(make_scoring_index(m), {{0, 1.0}, {1, 1.0}}));
  m.w = FeatureLists(
      std::vector<SparseVec>{{{0, 1.0}, {1, 0.5}, {2, 0.0}, {3, -1.0}}, {{3, 1.0}, {1, 1.0}}});
  const ScoringIndex index = make_scoring_index(m);
  EXPECT_TRUE(index.every_class_biased);
  EXPECT_TRUE(dense_pays(index, {{0, 1.0}, {1, 1.0}}));
  EXPECT_EQ(touched_entries(index, {{0, 1.0}, {1, 1.0}, {5, 1.0}}), 2);
  EXPECT_FALSE(dense_pays(index, {{1, 1.0}}));
  EXPECT_FALSE(dense_pays(index, {{0, 2.0}, {1, 1.0}}));
  EXPECT_FALSE(dense_pays(index, {{0, 1.0}}));
}

TEST(TopK, CandidatesTiesAndShortLists) {
  StaticModel m = emptyModel(6, 3);
  // Classes 0, 2, 4 have a bias; 1, 3, 5 do not.
  m.w = FeatureLists(
      std::vector<SparseVec>{{{4, 0.5}, {0, 0.5}, {2, -1.0}}, {{5, 0.5}, {3, -2.0}}, {{1, 0.0}}});
  struct Case {
    const char* name;
    SparseVec x;
    int k;
    std::vector<std::pair<int, double>> want;
  } cases[] = {
      // Equal scores: the lower class first; classes without bias stay out.
      {"BiasOnly", {{0, 1.0}}, 5, {{0, 0.5}, {4, 0.5}, {2, -1.0}}},
      {"BiasOnlyTopOne", {{0, 1.0}}, 1, {{0, 0.5}}},
      // A touched class without bias enters; 5 ties with 0 and 4 and sorts last.
      {"TouchedJoins",
       {{0, 1.0}, {1, 1.0}},
       10,
       {{0, 0.5}, {4, 0.5}, {5, 0.5}, {2, -1.0}, {3, -2.0}}},
      // A zero weight makes a candidate of class 1.
      {"ZeroWeight", {{0, 1.0}, {2, 3.0}}, 10, {{0, 0.5}, {4, 0.5}, {1, 0.0}, {2, -1.0}}},
      // Without the bias entry only touched classes are candidates.
      {"NoBiasEntry", {{1, 2.0}}, 10, {{5, 1.0}, {3, -4.0}}},
      {"NothingTouched", {{7, 1.0}}, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<ScoredClass> got = fast(m, c.x, c.k);
    std::vector<std::pair<int, double>> pairs;
    for (const ScoredClass& s : got) pairs.emplace_back(s.cls, s.score);
    EXPECT_EQ(pairs, c.want) << c.name;
  }
}

// A readable text model lists every class on its bias line, zeros included:
// every class is a candidate. Loaded from its directory, only the classes
// with a stored bias weight are.
TEST(TopK, TextModelMakesEveryClassACandidate) {
  fixture::TempDir dir;
  fixture::writeFile(
      dir / "m.txt",
      "nr_class 4\nlabel a b c d \nnr_feature 2\n4 0:0 1:-0.5 2:0 3:0.25 \n1 1:1 \n");
  testing::internal::CaptureStderr();
  const StaticModel m = readModel((dir / "m.txt").c_str(), false);
  testing::internal::GetCapturedStderr();
  std::vector<std::pair<int, double>> pairs;
  for (const ScoredClass& s : fast(m, {{0, 1.0}}, 10)) pairs.emplace_back(s.cls, s.score);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, double>>{{3, 0.25}, {0, 0}, {2, 0}, {1, -0.5}}));
}

}  // namespace

}  // namespace ostra
