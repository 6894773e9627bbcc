#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tune/tune_data.h"

namespace ostra {

namespace {

// Row i carries feature i + 1 (so a row is known by its features), a
// feature shared by every third row, and label i % 4.
TuneData numbered_rows(int n) {
  TuneData data;
  data.label_names = {"a", "b", "c", "d"};
  for (int i = 0; i < n; ++i) {
    SparseVec row = {{i + 1, 1.0 + i % 3}};
    if (i % 3 == 0) row.emplace_back(n + 1, 2.0);
    data.rows.push_back(row);
    data.labels.push_back({i % 4});
  }
  return data;
}

// The number row i is known by: its first feature (after the bias).
int row_number(const SparseVec& row) { return row[1].first - 1; }

TEST(TuneSplit, SeededDisjointAndEven) {
  const size_t n = 103;
  for (const int folds : {2, 3, 10}) {
    const std::vector<int> part = fold_split(n, folds, 7);
    EXPECT_EQ(part, fold_split(n, folds, 7)) << "one seed, one split";
    EXPECT_NE(part, fold_split(n, folds, 8)) << "another seed, another split";
    std::vector<size_t> sizes(folds, 0);
    for (const int p : part) {
      ASSERT_GE(p, 0);
      ASSERT_LT(p, folds);
      ++sizes[p];
    }
    for (const size_t s : sizes) EXPECT_LE(s - n / folds, 1u) << folds << " folds";
  }
  // Not the rows in file order dealt out in turn.
  const std::vector<int> part = fold_split(n, 3, 7);
  size_t in_turn = 0;
  for (size_t i = 0; i < n; ++i) in_turn += part[i] == static_cast<int>(i % 3);
  EXPECT_LT(in_turn, n / 2);
}

TEST(TuneSplit, FoldsHoldEachRowOutOnceAndTrainOnTheRest) {
  const TuneData data = numbered_rows(50);
  const std::vector<int> part = fold_split(data.rows.size(), 3, 1);
  std::multiset<int> held_out;
  for (int f = 0; f < 3; ++f) {
    const Fold fold = make_fold(data, part, f, false, false);
    std::set<int> seen;
    for (const auto& row : fold.heldout.data) {
      EXPECT_EQ(part[row_number(*row)], f);
      held_out.insert(row_number(*row));
      seen.insert(row_number(*row));
    }
    for (const auto& row : fold.train.data) {
      EXPECT_NE(part[row_number(*row)], f);
      EXPECT_TRUE(seen.insert(row_number(*row)).second) << "a row in both parts";
      EXPECT_EQ((*row)[0], std::make_pair(0, 1.0)) << "the bias first";
    }
    EXPECT_EQ(seen.size(), data.rows.size());
  }
  EXPECT_EQ(held_out.size(), data.rows.size());
  EXPECT_EQ(std::set<int>(held_out.begin(), held_out.end()).size(), data.rows.size());
}

TEST(TuneSplit, HoldoutHoldsOutTheRoundedShare) {
  const std::vector<int> part = holdout_split(101, 0.25, 3);
  EXPECT_EQ(std::count(part.begin(), part.end(), 0), 25);
  EXPECT_EQ(std::count(part.begin(), part.end(), 1), 76);
  EXPECT_EQ(part, holdout_split(101, 0.25, 3));
}

// The classes and D of a fold's training part are those the reader would
// give its prepared file: classes by first appearance there.
TEST(TuneFold, ClassesAndSizesAreThoseOfTheTrainingPart) {
  TuneData data;
  data.label_names = {"x", "y", "z"};
  data.rows = {{{1, 1.0}}, {{2, 1.0}}, {{9, 1.0}}, {{3, 1.0}}};
  data.labels = {{0}, {1}, {2}, {2, 0, 2}};
  const std::vector<int> part = {0, 1, 1, 1};  // held out in fold 0: row 0
  Fold fold = make_fold(data, part, 0, false, false);
  EXPECT_EQ(fold.class_names, (std::vector<std::string>{"y", "z", "x"}));
  EXPECT_EQ(fold.class_label, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(fold.train.labels[2], (std::vector<int>{1, 2, 1})) << "repeats kept, as read";
  EXPECT_EQ(fold.label_count, (std::vector<int64_t>{1, 1, 2})) << "each row once";
  EXPECT_EQ(fold.D, 10);
  fold = make_fold(data, part, 1, false, false);
  EXPECT_EQ(fold.D, 2) << "the held-out row's feature 9 is not the training part's";
  // Held out, a feature the training part lacks is dropped before the norm,
  // as ostraprep --apply drops it.
  data.rows[3] = {{1, 3.0}, {9, 4.0}};
  fold = make_fold(data, {1, 0, 0, 0}, 0, false, true);
  EXPECT_EQ(fold.D, 2);
  EXPECT_EQ(*fold.heldout.data[2], (SparseVec{{0, 1.0}, {1, 1.0}}));
  EXPECT_EQ(fold.heldout.labels[2], (std::vector<int>{2, 0, 2})) << "whole-file ids";
}

// A held-out row's features leave the fold's transform, and so its training
// rows, as they were: the transform is fitted on the training part alone.
TEST(TuneFold, TransformIsFittedOnTheTrainingPartOnly) {
  TuneData data = numbered_rows(30);
  const std::vector<int> part = fold_split(data.rows.size(), 3, 2);
  size_t held = 0;
  while (part[held] != 1) ++held;
  const Fold before = make_fold(data, part, 1, true, true);
  // Fitted on the training part: its N, and no count for the held-out row's
  // own feature.
  EXPECT_EQ(before.transform.N, static_cast<int64_t>(before.train.N));
  const size_t own = static_cast<size_t>(held) + 1;
  EXPECT_TRUE(own >= before.transform.df.size() || before.transform.df[own] == 0);

  data.rows[held] = {{1, 50.0}, {2, 3.0}, {31, 7.0}, {40, 1.0}};
  const Fold after = make_fold(data, part, 1, true, true);
  EXPECT_EQ(after.transform.N, before.transform.N);
  EXPECT_EQ(after.transform.df, before.transform.df);
  EXPECT_EQ(after.transform.idf, before.transform.idf);
  ASSERT_EQ(after.train.N, before.train.N);
  for (int i = 0; i < before.train.N; ++i)
    EXPECT_EQ(*after.train.data[i], *before.train.data[i]) << "training row " << i;

  // A training row's features do change it.
  size_t trained = 0;
  while (part[trained] == 1) ++trained;
  data.rows[trained].emplace_back(40, 1.0);
  const Fold changed = make_fold(data, part, 1, true, true);
  EXPECT_NE(changed.transform.df, before.transform.df);
}

}  // namespace

}  // namespace ostra
