#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "predict/metrics.h"

namespace ostra {

namespace {

std::map<std::string, double> valuesOf(const MetricSums& s, bool with_propensity) {
  std::map<std::string, double> v;
  for (const MetricValue& m : metric_values(s, with_propensity)) v[m.name] = m.value;
  return v;
}

// Four instances, label ids 0..3, -1 a predicted class no label matches:
//   A: truth {0, 1}, ranked 0 2 1     hits at ranks 1 and 3
//   B: no label, ranked 1             counts in N only
//   C: truth {3}, ranked -1 0         a label the model lacks; two candidates
//   D: truth {1}, ranked 2 1          fewer candidates than k, hit at rank 2
// Inverse propensities q = 2, 4, 1 for labels 0, 1, 2; 8 for label 3.
TEST(Metrics, HandComputedValues) {
  InversePropensity q;
  q.by_label = {2, 4, 1};
  q.unseen = 8;
  const std::vector<std::vector<int>> ranked = {{0, 2, 1}, {1}, {-1, 0}, {2, 1}};
  const std::vector<std::vector<int>> truth = {{0, 1}, {}, {3}, {1}};
  for (const std::vector<int>& at : {std::vector<int>{1, 3}, std::vector<int>{3, 1}}) {
    MetricSums sums = make_metric_sums(at);
    for (size_t i = 0; i < ranked.size(); ++i) add_instance(sums, ranked[i], truth[i], &q);
    EXPECT_EQ(sums.instances, 4);
    EXPECT_EQ(sums.labelled, 3);
    const std::map<std::string, double> v = valuesOf(sums, true);
    const std::map<std::string, double> want = {
        {"P@1", 0.25},          {"P@3", 3.0 / 12},
        {"nDCG@1", 0.25},       {"nDCG@3", 0.387662635679911},
        {"R@1", 0.125},         {"R@3", 0.5},
        {"PSP@1", 2.0 / 16},    {"PSP@3", 10.0 / 18},
        {"PSnDCG@1", 2.0 / 16}, {"PSnDCG@3", 0.377926781966122},
    };
    ASSERT_EQ(v.size(), want.size());
    for (const auto& [name, value] : want) EXPECT_NEAR(v.at(name), value, 1e-12) << name;
  }
}

// A label listed several times in one line is one hit, at its first rank:
// P@k, R@k and nDCG@k stay at most 1 however often it is repeated.
TEST(Metrics, ARepeatedLabelIsOneHit) {
  MetricSums once = make_metric_sums({1, 3, 5});
  MetricSums repeated = make_metric_sums({1, 3, 5});
  add_instance(once, {7, 2}, {7, 9}, nullptr);
  add_instance(repeated, {7, 7, 2, 7, 7}, {7, 9}, nullptr);
  const std::map<std::string, double> v = valuesOf(repeated, false);
  EXPECT_DOUBLE_EQ(v.at("P@1"), 1.0);
  EXPECT_DOUBLE_EQ(v.at("P@3"), 1.0 / 3);
  EXPECT_DOUBLE_EQ(v.at("P@5"), 1.0 / 5);
  EXPECT_DOUBLE_EQ(v.at("R@5"), 0.5);
  EXPECT_DOUBLE_EQ(v.at("nDCG@5"), valuesOf(once, false).at("nDCG@5"));
}

TEST(Metrics, OrderOfLinesAndNoPropensity) {
  MetricSums sums = make_metric_sums({1, 2});
  add_instance(sums, {5}, {5}, nullptr);
  std::vector<std::string> names;
  for (const MetricValue& m : metric_values(sums, false)) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"P@1", "P@2", "nDCG@1", "nDCG@2", "R@1", "R@2"}));
  names.clear();
  for (const MetricValue& m : metric_values(sums, true)) names.push_back(m.name);
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(names[4], "PSP@1");
  EXPECT_EQ(names[7], "PSnDCG@2");
}

TEST(Metrics, InversePropensityFormula) {
  // M = 100, A = 0.55, B = 1.5: C = (ln 100 - 1) 2.5^0.55.
  const InversePropensity q = make_inverse_propensity({10, 0}, 100, 0.55, 1.5);
  EXPECT_NEAR(q.of(0), 2.557431532775994, 1e-12);
  EXPECT_NEAR(q.of(1), 5.774661450557821, 1e-12);
  EXPECT_EQ(q.of(7), q.of(1));  // a label the training set lacks has N_l = 0
  EXPECT_EQ(q.of(-1), q.of(1));
}

}  // namespace

}  // namespace ostra
