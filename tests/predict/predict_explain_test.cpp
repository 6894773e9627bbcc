// The features that make a class's score, as --explain lists them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "predict/block_predict.h"

namespace ostra {

namespace {

std::vector<std::pair<int, double>> pairs(const std::vector<Contribution>& c) {
  std::vector<std::pair<int, double>> out;
  for (const Contribution& x : c) out.emplace_back(x.feature, x.value);
  return out;
}

TEST(Explain, StrongestByAbsoluteValueMergedByFeatureWithoutTheBias) {
  StaticModel m;
  m.D = 4;
  m.K = 2;
  m.label_name_list = {"a", "b"};
  m.w = FeatureLists(
      std::vector<SparseVec>{{{0, 0.5}, {1, -1.0}}, {{0, 2.0}}, {{0, -3.0}, {1, 1.0}}, {{1, 0.5}}});
  // Feature 1 written twice; feature 7 beyond the model.
  const SparseVec x = {{0, 1.0}, {1, 1.0}, {2, 0.5}, {3, 2.0}, {1, 0.25}, {7, 1.0}};
  using P = std::vector<std::pair<int, double>>;
  EXPECT_EQ(pairs(explain_class(m, x, 0, 5)), (P{{1, 2.5}, {2, -1.5}}));
  EXPECT_EQ(pairs(explain_class(m, x, 0, 1)), (P{{1, 2.5}}));
  EXPECT_EQ(pairs(explain_class(m, x, 1, 5)), (P{{3, 1.0}, {2, 0.5}}));
  // Equal strength: the lower feature first.
  EXPECT_EQ(pairs(explain_class(m, {{0, 1.0}, {3, 2.0}, {2, 1.0}}, 1, 5)), (P{{2, 1.0}, {3, 1.0}}));
  // Bias only: nothing to list.
  EXPECT_EQ(pairs(explain_class(m, {{0, 1.0}}, 0, 5)), P{});
}

}  // namespace

}  // namespace ostra
