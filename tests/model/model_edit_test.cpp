// Pruning, statistics and the strongest features of a class, on a model
// built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/model_prune.h"
#include "model/model_stats.h"
#include "model/model_store.h"
#include "tests/model/model_store_fixtures.h"
#include "model/top_features.h"

namespace ostra {

namespace {

using fixture::List;
using fixture::pairs;

// Classes a b c d over features 0..5:
//   feature 0 (bias)  c:0.5  a:-0.001  d:0
//   feature 1         a:0.3  b:-0.3  c:0.02
//   feature 2         a:0.3  c:-0.5
//   feature 3         (none)
//   feature 4         a:-0.3  b:0.005  c:0.3
//   feature 5         a:0.7
// Weights outside the bias per class: a 4, b 2, c 3, d 0.
const std::vector<SparseVec> kLists = {
    {{2, 0.5}, {0, -0.001}, {3, 0.0}},
    {{0, 0.3}, {1, -0.3}, {2, 0.02}},
    {{0, 0.3}, {2, -0.5}},
    {},
    {{0, -0.3}, {1, 0.005}, {2, 0.3}},
    {{0, 0.7}},
};

StaticModel handModel(const std::vector<SparseVec>& lists = kLists) {
  StaticModel m;
  m.K = 4;
  m.D = static_cast<int>(lists.size());
  m.label_name_list = {"a", "b", "c", "d"};
  m.index_names();
  m.w = FeatureLists(lists);
  return m;
}

TEST(ModelStats, FiguresOfAHandBuiltModel) {
  const ModelStats s = model_stats(handModel());
  EXPECT_EQ(s.K, 4);
  EXPECT_EQ(s.D, 6);
  EXPECT_EQ(s.weights, 12);
  EXPECT_EQ(s.bias_weights, 3);
  EXPECT_EQ(s.other_weights, 9);
  // Per class {0, 2, 3, 4}: nearest-rank median is rank 2, 90th rank 4.
  EXPECT_EQ(s.per_class.min, 0);
  EXPECT_EQ(s.per_class.median, 2);
  EXPECT_EQ(s.per_class.p90, 4);
  EXPECT_EQ(s.per_class.max, 4);
  // Per feature 1..5 {0, 1, 2, 3, 3}: median rank 3, 90th rank 5.
  EXPECT_EQ(s.per_feature.min, 0);
  EXPECT_EQ(s.per_feature.median, 2);
  EXPECT_EQ(s.per_feature.p90, 3);
  EXPECT_EQ(s.per_feature.max, 3);
  EXPECT_EQ(s.bias_only_classes, 1);
}

TEST(ModelStats, MemoryGrowsByTwelveBytesAWeight) {
  std::vector<SparseVec> more = kLists;
  more[3] = {{3, 1.0}, {1, 2.0}};
  const ModelStats a = model_stats(handModel());
  const ModelStats b = model_stats(handModel(more));
  EXPECT_EQ(b.memory_bytes - a.memory_bytes, 24);
  EXPECT_EQ(b.bias_only_classes, 0);
}

TEST(ModelStats, EmptyModelsGiveZeros) {
  StaticModel m;
  const ModelStats s = model_stats(m);
  EXPECT_EQ(s.weights, 0);
  EXPECT_EQ(s.per_class.max, 0);
  EXPECT_EQ(s.per_feature.max, 0);
  m.D = 1;
  m.w = FeatureLists(std::vector<int>{0});
  EXPECT_EQ(model_stats(m).per_feature.median, 0);
}

TEST(CountSpread, NearestRankOnTablesOfCounts) {
  struct Case {
    std::vector<int64_t> counts;
    CountSpread want;
  };
  const Case cases[] = {
      {{7}, {7, 7, 7, 7}},
      {{5, 1}, {1, 1, 5, 5}},
      {{3, 1, 2}, {1, 2, 3, 3}},
      // Ten counts: the 90th percentile is the ninth, not the tenth.
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {1, 5, 9, 10}},
      {{0, 0, 0, 100}, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    const CountSpread s = count_spread(c.counts);
    EXPECT_EQ(s.min, c.want.min);
    EXPECT_EQ(s.median, c.want.median);
    EXPECT_EQ(s.p90, c.want.p90);
    EXPECT_EQ(s.max, c.want.max);
  }
}

// The plain pruning: every list filtered on its own.
std::vector<List> prunedReference(double t) {
  std::vector<List> out;
  for (size_t j = 0; j < kLists.size(); ++j) {
    out.emplace_back();
    for (const auto& [c, v] : kLists[j])
      if (j == 0 || !(std::fabs(v) < t)) out.back().emplace_back(c, v);
  }
  return out;
}

TEST(PruneModel, DropsExactlyTheWeightsBelowTheThresholdAndKeepsEveryBias) {
  const StaticModel m = handModel();
  for (double t : {0.0, 0.001, 0.005, 0.01, 0.3, 0.31, 0.7, 1.0, 1e300}) {
    const StaticModel p = prune_model(m, t);
    EXPECT_EQ(p.K, m.K);
    EXPECT_EQ(p.D, m.D);
    EXPECT_EQ(p.label_name_list, m.label_name_list);
    EXPECT_EQ(p.class_of("c"), 2);
    const std::vector<List> want = prunedReference(t);
    for (int j = 0; j < m.D; ++j) EXPECT_EQ(pairs(p.w[j]), want[j]) << "T=" << t << " j=" << j;
  }
  // The bias stays even when every other weight goes.
  EXPECT_EQ(prune_model(m, 1e300).w.entries(), 3u);
}

TEST(PruneModel, RefusesNegativeAndNonFiniteThresholds) {
  const StaticModel m = handModel();
  for (double t : {-0.1, -0.0 - 1e-300, std::nan(""), HUGE_VAL, -HUGE_VAL})
    EXPECT_THROW(prune_model(m, t), std::invalid_argument) << t;
}

std::vector<std::pair<int, double>> asPairs(const std::vector<FeatureWeight>& list) {
  std::vector<std::pair<int, double>> out;
  for (const FeatureWeight& f : list) out.emplace_back(f.feature, f.weight);
  return out;
}

TEST(TopFeatures, StrongestFirstTiesByFeatureIndexBiasApart) {
  const StaticModel m = handModel();
  const ClassFeatures a = top_features(m, 0, 20);
  EXPECT_EQ(a.bias, -0.001);
  // 0.3 on features 1 and 2: the lower index first.
  EXPECT_EQ(asPairs(a.positive), (List{{5, 0.7}, {1, 0.3}, {2, 0.3}}));
  EXPECT_EQ(asPairs(a.negative), (List{{4, -0.3}}));
  EXPECT_EQ(asPairs(top_features(m, 0, 2).positive), (List{{5, 0.7}, {1, 0.3}}));
  EXPECT_TRUE(top_features(m, 0, 0).positive.empty());

  const ClassFeatures c = top_features(m, 2, 20);
  EXPECT_EQ(c.bias, 0.5);
  EXPECT_EQ(asPairs(c.positive), (List{{4, 0.3}, {1, 0.02}}));
  EXPECT_EQ(asPairs(c.negative), (List{{2, -0.5}}));

  // No bias entry and no other weight.
  const ClassFeatures b = top_features(m, 1, 20);
  EXPECT_EQ(b.bias, 0.0);
  EXPECT_EQ(asPairs(b.negative), (List{{1, -0.3}}));
  const ClassFeatures d = top_features(m, 3, 20);
  EXPECT_TRUE(d.positive.empty() && d.negative.empty());
}

TEST(TopFeatures, ManyTiesComeInFeatureOrder) {
  std::vector<SparseVec> lists(50);
  for (int j = 49; j >= 1; --j) lists[j] = {{0, j % 2 ? 1.0 : -1.0}};
  StaticModel m = handModel(lists);
  const ClassFeatures a = top_features(m, 0, 5);
  EXPECT_EQ(asPairs(a.positive), (List{{1, 1.0}, {3, 1.0}, {5, 1.0}, {7, 1.0}, {9, 1.0}}));
  EXPECT_EQ(asPairs(a.negative), (List{{2, -1.0}, {4, -1.0}, {6, -1.0}, {8, -1.0}, {10, -1.0}}));
}

TEST(TopFeatures, RefusesClassesOutsideTheModelAndNegativeCounts) {
  const StaticModel m = handModel();
  EXPECT_THROW(top_features(m, -1, 3), std::invalid_argument);
  EXPECT_THROW(top_features(m, 4, 3), std::invalid_argument);
  EXPECT_THROW(top_features(m, 0, -1), std::invalid_argument);
}

}  // namespace

}  // namespace ostra
