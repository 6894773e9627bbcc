/*
 * Checks that label_freq_sort fills its output with (class, count) pairs by falling count; the
 * order among equal counts is left open, so each test sorts the tied entries before comparing
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "train/class_order.h"

namespace ostra {

namespace {

using Order = std::vector<std::pair<int, int>>;

TEST(ClassOrder, MostFrequentFirstWithEveryClassOnce) {
  Order out(7, {9, 9});  // a longer earlier content must not survive
  label_freq_sort({{0, 1}, {1}, {2, 1}, {}}, 4, 3, out);
  ASSERT_EQ(out.size(), 3u);
  // Class 1 is in three of the four lists, classes 0 and 2 in one each.
  EXPECT_EQ(out[0], (std::pair<int, int>{1, 3}));
  Order rest(out.begin() + 1, out.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (Order{{0, 1}, {2, 1}}));
}

TEST(ClassOrder, CountsOnlyTheFirstNListsAndDuplicates) {
  Order out;
  // Class 3 occurs in no counted list; class 2 twice in one list.
  label_freq_sort({{2, 2}, {0}, {3, 3, 3}}, 2, 4, out);
  // The size follows the class count 4, so the unseen classes 1 and 3 keep entries with count 0.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (std::pair<int, int>{2, 2}));
  EXPECT_EQ(out[1], (std::pair<int, int>{0, 1}));
  Order zeros(out.begin() + 2, out.end());
  std::sort(zeros.begin(), zeros.end());
  EXPECT_EQ(zeros, (Order{{1, 0}, {3, 0}}));
}

TEST(ClassOrder, EmptyInputs) {
  Order out(3, {1, 1});
  label_freq_sort({}, 0, 0, out);
  EXPECT_TRUE(out.empty());
  label_freq_sort({}, 0, 3, out);
  Order sorted = out;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Order{{0, 0}, {1, 0}, {2, 0}}));
}

}  // namespace

}  // namespace ostra
