#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "predict/scoring.h"

namespace ostra {

namespace {

using Hits = std::array<double, 5>;

// A test set in memory; Problem::label_name_list is the test file's own
// dictionary, set here as the reader would.
Problem makeTest(const std::vector<SparseVec>& rows, const std::vector<std::vector<int>>& labels,
                 const std::vector<std::string>& test_names) {
  Problem p;
  for (const auto& r : rows) p.data.push_back(std::make_unique<SparseVec>(r));
  p.labels = labels;
  p.N = static_cast<int>(rows.size());
  Problem::label_name_list = test_names;
  return p;
}

StaticModel makeModel(const std::vector<std::string>& names, int D) {
  StaticModel m;
  m.K = static_cast<int>(names.size());
  m.D = D;
  m.label_name_list = names;
  m.index_names();
  m.w = FeatureLists(std::vector<SparseVec>(D));
  return m;
}

Hits total(const ScoringTables& t) {
  Hits h = {0, 0, 0, 0, 0};
  for (const ThreadHits& e : t.hit_count)
    for (int k = 0; k < 5; ++k) h[k] += e.hits[k];
  return h;
}

Hits score(const StaticModel& m, const Problem& p, int threads, ScoringTables* keep = nullptr) {
  ScoringTables t = make_scoring_tables(threads, m.K);
  const ScoringIndex index = make_scoring_index(m);
  testing::internal::CaptureStderr();
  score_test_set(index, p, t);
  testing::internal::GetCapturedStderr();
  // Every thread's buffers are back in their idle state.
  for (const ScoringScratch& s : t.scratch) {
    EXPECT_TRUE(
        std::all_of(s.score.begin(), s.score.end(), [](double v) { return v == kUnscored; }));
    EXPECT_TRUE(s.touched.empty());
  }
  const Hits h = total(t);
  if (keep) *keep = std::move(t);
  return h;
}

// The plain version: score every class densely, rank the touched ones with a
// full sort, count hits by name.
Hits reference(const StaticModel& m, const Problem& p) {
  Hits h = {0, 0, 0, 0, 0};
  for (int i = 0; i < p.N; ++i) {
    std::vector<double> s(m.K, 0.0);
    std::vector<bool> touched(m.K, false);
    for (const auto& [j, v] : *p.data[i])
      if (j < m.D)
        for (const auto& [c, w] : m.w[j]) {
          s[c] += w * v;
          touched[c] = true;
        }
    std::vector<int> ranked;
    for (int c = 0; c < m.K; ++c)
      if (touched[c]) ranked.push_back(c);
    std::sort(ranked.begin(), ranked.end(), [&](int a, int b) { return s[a] > s[b]; });
    for (int r = 0; r < 5 && r < static_cast<int>(ranked.size()); ++r) {
      bool hit = false;
      for (int y : p.labels[i])
        hit = hit || Problem::label_name_list[y] == m.label_name_list[ranked[r]];
      if (hit)
        for (int k = r; k < 5; ++k) h[k] += 1;
    }
  }
  return h;
}

TEST(Scoring, MatchesBruteForceReferenceForAnyThreadCount) {
  std::mt19937 rng(7);
  std::vector<std::string> names;
  for (int c = 0; c < 40; ++c) names.push_back("c" + std::to_string(c));
  StaticModel m = makeModel(names, 30);
  std::uniform_real_distribution<double> weight(-1.0, 1.0);
  // Sparse lists with continuous random weights: scores are distinct, so the
  // ranking is fixed and both versions must count the same hits.
  std::vector<SparseVec> lists(m.D);
  for (int j = 0; j < m.D; ++j)
    for (int c = 0; c < m.K; ++c)
      if (rng() % 4 == 0) lists[j].emplace_back(c, weight(rng));
  std::shuffle(lists[0].begin(), lists[0].end(), rng);
  m.w = FeatureLists(lists);

  // The test file numbers its own names, in another order, with names the
  // model does not know.
  std::vector<std::string> test_names = {"zz", "c5", "yy"};
  for (int c = 39; c >= 0; --c)
    if (c != 5) test_names.push_back("c" + std::to_string(c));
  std::vector<SparseVec> rows;
  std::vector<std::vector<int>> labels;
  for (int i = 0; i < 300; ++i) {
    SparseVec x = {{0, 1.0}};
    for (int f = 0; f < 4; ++f) x.emplace_back(1 + rng() % 35, weight(rng) + 1.5);  // some beyond D
    rows.push_back(x);
    std::vector<int> y;
    for (int l = 0, n = rng() % 4; l < n; ++l) y.push_back(rng() % test_names.size());
    labels.push_back(y);
  }
  const Problem p = makeTest(rows, labels, test_names);
  const Hits expected = reference(m, p);
  ASSERT_GT(expected[0], 0);
  for (int threads : {1, 2, 3, 7}) EXPECT_EQ(score(m, p, threads), expected) << threads;
}

// Small hand-made cases: the model names a..h; feature j's list decides the
// candidates and their order.
struct Case {
  const char* name;
  std::vector<std::pair<int, double>> bias;  // list of feature 0
  std::vector<std::vector<int>> labels;      // one instance per entry, test indices
  Hits hits;
};

TEST(Scoring, RankCutOffsAndNameMatching) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Test numbering: index 0 is unknown to the model, 1 is "c", 2 is "a", 3 "f".
  const std::vector<std::string> test_names = {"q", "c", "a", "f", "e"};
  const Case cases[] = {
      {"NoCandidates", {}, {{1}}, {0, 0, 0, 0, 0}},
      {"FewerThanFiveRankTwo", {{0, 0.5}, {2, 0.25}}, {{1}}, {0, 1, 1, 1, 1}},
      {"ExactlyFiveLastRank", {{0, -5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}}, {{2}}, {0, 0, 0, 0, 1}},
      {"SixthRankNeverCounts",
       {{0, -9}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
       {{2}},
       {0, 0, 0, 0, 0}},
      {"NegativeScoresStillRank", {{5, -3}, {2, -1}}, {{3}}, {0, 1, 1, 1, 1}},
      {"DuplicateTrueLabelOneHitPerRank", {{0, 1}, {2, 0.5}}, {{2, 2, 1}}, {1, 2, 2, 2, 2}},
      {"UnknownAndOutOfRangeLabels", {{0, 1}}, {{0, 99, -1}}, {0, 0, 0, 0, 0}},
      {"TwoInstances", {{4, 2}, {0, 1}}, {{4}, {2, 4}}, {2, 3, 3, 3, 3}},
      {"ZeroWeightIsACandidate", {{4, 0.0}}, {{4}}, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    StaticModel m = makeModel(names, 2);
    m.w = FeatureLists(std::vector<SparseVec>{c.bias, {}});
    std::vector<SparseVec> rows(c.labels.size(), SparseVec{{0, 1.0}, {7, 3.0}});
    const Problem p = makeTest(rows, c.labels, test_names);
    for (int threads : {1, 3})
      EXPECT_EQ(score(m, p, threads), c.hits) << c.name << " T=" << threads;
  }
}

TEST(Scoring, IdleThreadsAndEmptyTestSetCountNothing) {
  StaticModel m = makeModel({"a", "b"}, 1);
  m.w = FeatureLists(std::vector<SparseVec>{{{1, 1.0}, {0, 0.5}}});
  {
    const Problem p = makeTest({{{0, 1.0}}, {{0, 1.0}}}, {{0}, {1}}, {"b", "a"});
    ScoringTables t;
    EXPECT_EQ(score(m, p, 8, &t), (Hits{1, 2, 2, 2, 2}));
    ASSERT_EQ(t.hit_count.size(), 8u);
    // Two instances are one unit of work: one thread counts them, the seven
    // others nothing.
    const long idle = std::count_if(t.hit_count.begin(), t.hit_count.end(),
                                    [](const ThreadHits& e) { return e.hits == Hits{}; });
    EXPECT_EQ(idle, 7);
  }
  {
    const Problem p = makeTest({}, {}, {});
    EXPECT_EQ(score(m, p, 3), (Hits{}));
  }
}

TEST(Scoring, ProgressDotsAboutOneHundred) {
  StaticModel m = makeModel({"a"}, 1);
  struct Case {
    int n;
    size_t dots;
  } cases[] = {{250, 125}, {7, 7}, {0, 0}};
  for (const Case& c : cases) {
    const Problem p = makeTest(std::vector<SparseVec>(c.n, SparseVec{{0, 1.0}}),
                               std::vector<std::vector<int>>(c.n), {});
    ScoringTables t = make_scoring_tables(2, m.K);
    const ScoringIndex index = make_scoring_index(m);
    testing::internal::CaptureStderr();
    score_test_set(index, p, t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.dots, '.')) << c.n;
  }
}

}  // namespace

}  // namespace ostra
