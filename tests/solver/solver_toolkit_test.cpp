// The weight table, the transposes and importance sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "solver/importance_sampling.h"
#include "solver/feature_columns.h"
#include "solver/new_hash.h"

namespace ostra {

namespace {

HashPerm identity_perm(int D) {
  HashPerm p;
  p.D = D;
  p.perm.resize(D);
  std::iota(p.perm.begin(), p.perm.end(), 0);
  return p;
}

HashPerm shuffled_perm(int D, unsigned seed) {
  HashPerm p = identity_perm(D);
  std::srand(seed);
  for (int i = 1; i < D; ++i) std::swap(p.perm[i], p.perm[std::rand() % (i + 1)]);
  return p;
}

int occupied_slots(const NewHash& h) {
  int n = 0;
  for (const auto& s : h.slots) n += s.first != -1;
  return n;
}

void expect_empty(const NewHash& h) {
  EXPECT_EQ(h.nnz, 0);
  for (const auto& s : h.slots) {
    ASSERT_EQ(s.first, -1);
    ASSERT_EQ(s.second, 0.0);
  }
}

TEST(NewHash, StartsWith128EmptySlots) {
  HashPerm p = identity_perm(10);
  NewHash h(&p);
  EXPECT_EQ(h.size, 128);
  EXPECT_EQ(static_cast<int>(h.slots.size()), 128);
  expect_empty(h);
}

TEST(NewHash, GrowsOnThe97thKey) {
  HashPerm p = shuffled_perm(1000, 3);
  NewHash h(&p);
  for (int k = 1; k <= 96; ++k) h.set(k, k * 0.5);
  EXPECT_EQ(h.size, 128);
  EXPECT_EQ(h.nnz, 96);
  h.set(97, 1.0);
  EXPECT_EQ(h.size, 256);
  EXPECT_EQ(static_cast<int>(h.slots.size()), 256);
  EXPECT_EQ(h.nnz, 97);
  EXPECT_EQ(occupied_slots(h), 97);
}

TEST(NewHash, GrowthDropsZeroEntries) {
  HashPerm p = shuffled_perm(1000, 4);
  NewHash h(&p);
  for (int k = 1; k <= 96; ++k) h.set(k, 1.0);
  for (int k = 1; k <= 10; ++k) h.set(k, 0.0);  // present keys: no growth
  EXPECT_EQ(h.nnz, 96);
  h.set(500, 2.0);
  EXPECT_EQ(h.size, 256);
  EXPECT_EQ(h.nnz, 87);
  EXPECT_EQ(occupied_slots(h), 87);
  for (const auto& s : h.slots)
    if (s.first != -1) {
      EXPECT_GT(s.first, 10);
    }
}

TEST(NewHash, AgreesWithAMapAndKeepsKeysUnique) {
  HashPerm p = shuffled_perm(5000, 5);
  NewHash h(&p);
  std::map<int, double> ref;
  std::srand(6);
  for (int n = 0; n < 4000; ++n) {
    int key = 1 + std::rand() % 4999;
    // Like the solver: a key is only set to 0.0 when already present.
    double value = (ref.count(key) && std::rand() % 3 == 0) ? 0.0 : n + 1.0;
    h.set(key, value);
    ref[key] = value;
    ASSERT_LE(h.nnz, 0.75 * h.size);
  }
  std::set<int> seen;
  for (const auto& s : h.slots) {
    if (s.first == -1) continue;
    EXPECT_TRUE(seen.insert(s.first).second) << "key twice: " << s.first;
    EXPECT_EQ(s.second, ref.at(s.first));
  }
  EXPECT_EQ(h.nnz, static_cast<int>(seen.size()));
  for (const auto& [key, value] : ref)
    if (value != 0.0) {
      EXPECT_TRUE(seen.count(key)) << key;
    }
}

TEST(NewHash, LinearProbingFromTheScatteredStart) {
  HashPerm p = identity_perm(300);
  NewHash h(&p);
  h.set(1, 1.0);
  h.set(129, 2.0);  // same start as key 1 under 128 slots
  h.set(127, 3.0);
  h.set(255, 4.0);  // start 127, wraps to 0
  EXPECT_EQ(h.slots[1], std::make_pair(1, 1.0));
  EXPECT_EQ(h.slots[2], std::make_pair(129, 2.0));
  EXPECT_EQ(h.slots[127], std::make_pair(127, 3.0));
  EXPECT_EQ(h.slots[0], std::make_pair(255, 4.0));
  h.set(129, 5.0);
  EXPECT_EQ(h.slots[2], std::make_pair(129, 5.0));
  EXPECT_EQ(h.nnz, 4);
}

TEST(NewHash, ClearKeepsTheGrownSize) {
  HashPerm p = shuffled_perm(2000, 7);
  NewHash h(&p);
  for (int k = 1; k <= 700; ++k) h.set(k, 1.0);
  EXPECT_EQ(h.size, 1024);
  h.clear();
  EXPECT_EQ(h.size, 1024);
  EXPECT_EQ(static_cast<int>(h.slots.size()), 1024);
  expect_empty(h);
  SparseVec out{{9, 9.0}};
  hash_to_sv(h, out);
  EXPECT_TRUE(out.empty());
  // Reuse after clear, a few keys in a large table.
  h.set(5, 2.0);
  h.set(6, 0.0);
  h.clear();
  expect_empty(h);
}

TEST(HashToSv, SlotOrderNonZeroOnly) {
  for (int used : {3, 20, 90}) {  // sparse and well-filled tables
    HashPerm p = shuffled_perm(1000, 8);
    NewHash h(&p);
    for (int k = 1; k <= 700; ++k) h.set(k, 1.0);  // grow to 1024 slots
    h.clear();
    for (int k = 1; k <= used; ++k) h.set(k * 7, k % 4 == 0 ? 0.0 : -k * 1.0);
    for (int k = 4; k <= used; k += 4) h.set(k * 7, 0.0);
    SparseVec out;
    hash_to_sv(h, out);
    // Every non-zero weight once, none of the zeroed ones...
    std::set<std::pair<int, double>> expected;
    for (int k = 1; k <= used; ++k)
      if (k % 4 != 0) expected.insert({k * 7, -k * 1.0});
    const std::set<std::pair<int, double>> got(out.begin(), out.end());
    EXPECT_EQ(got, expected) << used;
    EXPECT_EQ(out.size(), expected.size()) << used;
    // ...in slot order.
    std::vector<int> slot_of_entry;
    for (const auto& e : out)
      for (int q = 0; q < h.size; ++q)
        if (h.slots[q].first == e.first) slot_of_entry.push_back(q);
    EXPECT_TRUE(std::is_sorted(slot_of_entry.begin(), slot_of_entry.end())) << used;
  }
}

TEST(HashToSv, AllZeroTableGivesNothingAndNaNCounts) {
  HashPerm p = identity_perm(10);
  NewHash h(&p);
  h.set(2, 1.0);
  h.set(3, 1.0);
  h.set(2, 0.0);
  h.set(3, 0.0);
  SparseVec out;
  hash_to_sv(h, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(h.nnz, 2);
  h.set(3, std::nan(""));
  hash_to_sv(h, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, 3);
}

// The plain build the flat columns replace: one list of pairs per column in
// ascending instance order, then each list sorted by descending value.
std::vector<SparseVec> plain_sorted_columns(const std::vector<const SparseVec*>& rows, int D) {
  std::vector<SparseVec> cols(D);
  for (size_t i = 0; i < rows.size(); ++i)
    for (const auto& [j, x] : *rows[i]) cols[j].push_back({static_cast<int>(i), x});
  for (auto& c : cols) std::sort(c.begin(), c.end(), ValueComp());
  return cols;
}

TEST(SortedColumns, MatchThePlainBuildWithTiesOnAnyThreadCount) {
  // Values from a short list, so that most of a column ties; columns long
  // enough for std::sort to leave equal values out of instance order.
  std::srand(5);
  const int N = 3000, D = 40;
  std::vector<SparseVec> rows(N);
  for (auto& r : rows)
    for (int j = 0; j < D; ++j)
      if (j == 0 || std::rand() % 3 == 0) r.push_back({j, (std::rand() % 4) * 0.5 - 0.5});
  rows[7].push_back({3, 9.0});  // a feature listed twice in a row
  rows[1500] = rows[1501] = rows[1499];  // repeated rows, across a block border at 2 threads
  rows[2000].clear();
  std::vector<const SparseVec*> view;
  for (const auto& r : rows) view.push_back(&r);
  // Columns D and D + 1 are empty; thread counts that split the rows
  // unevenly. More threads than rows: three rows of 16 entries each over two
  // columns (and an empty third), enough entries per column for a block per
  // thread.
  const std::vector<SparseVec> plain = plain_sorted_columns(view, D + 2);
  std::vector<SparseVec> short_rows(3);
  for (auto& r : short_rows)
    for (int q = 0; q < 16; ++q) r.push_back({q % 2, (std::rand() % 3) * 0.5});
  std::vector<const SparseVec*> three;
  for (const auto& r : short_rows) three.push_back(&r);
  const std::vector<SparseVec> plain_three = plain_sorted_columns(three, 3);
  for (const auto& [rows_in, expected, threads, width] :
       {std::make_tuple(&view, &plain, 1, D + 2), std::make_tuple(&view, &plain, 2, D + 2),
        std::make_tuple(&view, &plain, 7, D + 2), std::make_tuple(&three, &plain_three, 8, 3)}) {
    const int n = static_cast<int>(rows_in->size());
    int beside = 0;
    const FeatureColumns cols = sorted_columns(*rows_in, n, width, threads, [&beside] {
#pragma omp atomic
      ++beside;
    });
    EXPECT_EQ(beside, 1) << threads << " threads";
    ASSERT_EQ(cols.start.size(), static_cast<size_t>(width + 1));
    ASSERT_EQ(cols.instance.size(), static_cast<size_t>(cols.start[width]));
    for (int j = 0; j < width; ++j) {
      SparseVec got;
      cols.copy_column(j, got);
      ASSERT_EQ(got, (*expected)[j]) << "column " << j << ", " << n << " rows, " << threads
                                     << " threads";
    }
  }
  bool tie_out_of_order = false;
  for (const auto& c : plain)
    for (size_t q = 1; q < c.size(); ++q)
      tie_out_of_order |= c[q].second == c[q - 1].second && c[q].first < c[q - 1].first;
  EXPECT_TRUE(tie_out_of_order) << "the ties never left instance order: the test shows nothing";
}

// The plain transpose the threaded one replaces: one pass over the rows in
// order.
std::vector<std::vector<int>> plain_index_transpose(const std::vector<std::vector<int>>& lists,
                                                    int K) {
  std::vector<std::vector<int>> out(K);
  for (size_t i = 0; i < lists.size(); ++i)
    for (int l : lists[i]) out[l].push_back(static_cast<int>(i));
  return out;
}

TEST(IndexTranspose, AscendingListsPerClass) {
  std::vector<std::vector<int>> labels{{1, 0}, {}, {1, 1}, {2}};
  std::vector<std::vector<int>> out(1, {7});
  index_transpose(labels, 4, 4, out, 1);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (std::vector<int>{0}));
  EXPECT_EQ(out[1], (std::vector<int>{0, 2, 2}));
  EXPECT_EQ(out[2], (std::vector<int>{3}));
  EXPECT_TRUE(out[3].empty());
}

TEST(IndexTranspose, MatchesThePlainPassOnAnyThreadCount) {
  // Classes 0 to 29 of which 25 to 29 carried by nobody; repeated rows and
  // a class listed twice in one row.
  std::srand(8);
  std::vector<std::vector<int>> labels(1001);
  for (auto& l : labels)
    for (int c = 0; c < 25; ++c)
      if (std::rand() % 4 == 0) l.push_back(c);
  labels[500] = labels[501] = labels[499];
  labels[3] = {4, 4, 0};
  const std::vector<std::vector<int>> plain = plain_index_transpose(labels, 30);
  for (int threads : {1, 3, 8}) {
    std::vector<std::vector<int>> out(40, {1, 2});
    index_transpose(labels, 1001, 30, out, threads);
    EXPECT_EQ(out, plain) << threads << " threads";
  }
  // More threads than rows, with enough entries per class for a block per
  // thread; and many classes for few entries, where fewer blocks keep the
  // places small.
  const std::vector<std::vector<int>> two{{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2},
                                          {2, 2, 1, 0, 0, 0, 1, 2, 1, 2, 0, 1, 2, 0, 1, 2, 1, 0}};
  std::vector<std::vector<int>> out;
  index_transpose(two, 2, 3, out, 6);
  EXPECT_EQ(out, plain_index_transpose(two, 3));
  index_transpose(labels, 1001, 100000, out, 8);
  EXPECT_EQ(out, plain_index_transpose(labels, 100000));
}

// ---- importance sampling ----

// rand() values a call consumes: replay the seed and find the next value.
int draws_consumed(unsigned seed, const std::function<void()>& call) {
  std::srand(seed);
  call();
  const int next = std::rand();
  std::srand(seed);
  for (int n = 0; n < 100000; ++n)
    if (std::rand() == next) return n;
  return -1;
}

TEST(ImportanceSamples, TwoNonZeroBucketsAmong200Slots) {
  HashPerm p = shuffled_perm(1000, 9);
  NewHash h(&p);
  for (int k = 1; k <= 200; ++k) h.set(k, 1.0);
  ASSERT_EQ(h.nnz, 200);
  for (int k = 1; k <= 200; ++k) h.set(k, 0.0);
  int first = -1, later = -1;
  for (const auto& s : h.slots) {
    if (s.first == -1) continue;
    if (first == -1)
      first = s.first;
    else if (later == -1 && s.first % 3 == 0)
      later = s.first;
  }
  ASSERT_NE(later, -1);
  h.set(first, 3.0);
  h.set(later, -1.0);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::srand(seed);
    SparseVec out;
    importance_samples(h, 20, out);
    ASSERT_GE(out.size(), 1u);
    ASSERT_LE(out.size(), 2u);
    double abs_sum = 0.0, counts = 0.0;
    for (const auto& [key, value] : out) {
      abs_sum += std::fabs(value);
      counts += std::fabs(value) / 0.2;
      if (key == first)
        EXPECT_GT(value, 0.0);
      else if (key == later)
        EXPECT_LT(value, 0.0);
      else
        ADD_FAILURE() << "sampled key " << key;
      double c = std::fabs(value) / 0.2;
      EXPECT_NEAR(c, std::round(c), 1e-9);
    }
    if (out.size() == 2) {
      EXPECT_EQ(out[0].first, first);
    }
    EXPECT_NEAR(abs_sum, 4.0, 1e-12);
    EXPECT_NEAR(counts, 20.0, 1e-9);
  }
}

TEST(ImportanceSamples, UnbiasedWithTheL1NormOfTheWeights) {
  HashPerm p = shuffled_perm(100, 10);
  NewHash h(&p);
  std::map<int, double> w{{3, 5.0}, {7, -2.0}, {11, 1.0}, {40, 0.5}, {41, -0.5}};
  for (const auto& [k, x] : w) h.set(k, x);
  std::map<int, double> mean;
  const int rounds = 20000, n = 10;
  std::srand(11);
  for (int r = 0; r < rounds; ++r) {
    SparseVec out;
    importance_samples(h, n, out);
    ASSERT_LE(static_cast<int>(out.size()), n);
    double l1 = 0.0;
    std::set<int> keys;
    for (const auto& [k, x] : out) {
      l1 += std::fabs(x);
      ASSERT_TRUE(keys.insert(k).second);
      ASSERT_EQ(x > 0, w.at(k) > 0);
      mean[k] += x / rounds;
    }
    ASSERT_NEAR(l1, 9.0, 1e-12);
  }
  // Standard error of one mean is at most 9 / sqrt(rounds * n) ~ 0.02.
  for (const auto& [k, x] : w) EXPECT_NEAR(mean[k], x, 0.1) << k;
}

TEST(ImportanceSamples, BiasKeyIsNeverSampled) {
  HashPerm p = identity_perm(10);
  NewHash h(&p);
  h.set(0, 100.0);
  h.set(4, 1.0);
  std::srand(12);
  SparseVec out;
  importance_samples(h, 50, out);
  EXPECT_EQ(out, (SparseVec{{4, 1.0}}));
}

TEST(ImportanceSamples, AllZeroTableGivesOneZeroEntryInTheFirstSlot) {
  HashPerm p = shuffled_perm(100, 13);
  NewHash h(&p);
  for (int k = 1; k <= 30; ++k) h.set(k, 1.0);
  for (int k = 1; k <= 30; ++k) h.set(k, 0.0);
  int first = -1;
  for (const auto& s : h.slots)
    if (s.first != -1) {
      first = s.first;
      break;
    }
  SparseVec out;
  importance_samples(h, 12, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, first);
  EXPECT_EQ(out[0].second, 0.0);
  EXPECT_TRUE(std::signbit(out[0].second));  // -c * 0.0
}

TEST(ImportanceSamples, DrawsExactlyNValuesAndNothingWhenEmpty) {
  HashPerm p = identity_perm(100);
  NewHash empty(&p);
  NewHash h(&p);
  h.set(5, 1.0);
  h.set(6, -1.0);
  SparseVec out{{1, 1.0}};
  EXPECT_EQ(draws_consumed(14, [&] { importance_samples(empty, 10, out); }), 0);
  EXPECT_TRUE(out.empty());
  out = {{1, 1.0}};
  EXPECT_EQ(draws_consumed(14, [&] { importance_samples(h, 0, out); }), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(draws_consumed(14, [&] { importance_samples(h, 17, out); }), 17);
  EXPECT_FALSE(out.empty());
}

}  // namespace

}  // namespace ostra
