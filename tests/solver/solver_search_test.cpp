// One candidate-search phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <set>

#include "solver/candidate_search.h"

namespace ostra {

namespace {

std::vector<int> iota_list(int from, int n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// A search world over N instances and D features with one weight table.
struct World {
  int N, D;
  HashPerm perm;
  std::unique_ptr<NewHash> h;
  std::vector<SparseVec> columns;
  std::vector<int> slot_of;
  std::vector<double> alpha, y;
  SearchBuffers buf;
  double prod_time = 0.0, select_time = 0.0;

  World(int n, int d) : N(n), D(d), columns(d), slot_of(n, -1), alpha(n, 0.0), y(n, -1.0) {
    perm.D = d;
    perm.perm.resize(d);
    std::iota(perm.perm.begin(), perm.perm.end(), 0);
    h = std::make_unique<NewHash>(&perm);
  }
  World(World&&) = delete;  // h points at perm
  // Column j lists the given instances with descending values n, n-1, ... 1.
  void ramp(int j, const std::vector<int>& instances) {
    const int n = static_cast<int>(instances.size());
    for (int q = 0; q < n; ++q) columns[j].push_back({instances[q], n - q * 1.0});
  }
  std::vector<int> run(int S, std::vector<int> active = {}) {
    // Every instance listed: positives and non-zero alpha need not be
    // active here.
    std::vector<std::uint64_t> blocked((N + 63) / 64, 0);
    block_ineligible(iota_list(0, N), alpha.data(), y.data(), blocked.data());
    FeatureColumns flat;
    flat.start.push_back(0);
    for (const SparseVec& column : columns) {
      for (const auto& [i, x] : column) {
        flat.instance.push_back(i);
        flat.value.push_back(x);
      }
      flat.start.push_back(static_cast<long>(flat.instance.size()));
    }
    candidate_search(*h, S, flat, slot_of.data(), blocked.data(), active, buf, prod_time,
                     select_time);
    EXPECT_TRUE(std::all_of(slot_of.begin(), slot_of.end(), [](int s) { return s == -1; }));
    // One slot per touched instance, with room for one column at a time:
    // never sized by all the entries a phase reads.
    EXPECT_LE(buf.scored.size(), static_cast<size_t>(N) + 10 * S + 2);
    return active;
  }
};

TEST(CandidateSearch, AppendsAscendingBestEligibleAfterTheActiveSet) {
  World wd(20, 3);
  wd.ramp(1, iota_list(0, 20));  // instance q scores 20 - q
  wd.h->set(1, 1.0);
  wd.y[0] = 1.0;      // positive: scored, never taken
  wd.alpha[1] = 0.5;  // active: scored, never taken
  std::vector<int> got = wd.run(3, {1});
  EXPECT_EQ(got, (std::vector<int>{1, 4, 3, 2}));
}

TEST(CandidateSearch, FewerEligibleThanSelectionTakesAll) {
  World wd(12, 3);
  wd.ramp(2, {3, 7, 9});
  wd.h->set(2, -0.5);
  wd.y[7] = 1.0;
  std::vector<int> got = wd.run(50);
  EXPECT_EQ(std::set<int>(got.begin(), got.end()), (std::set<int>{3, 9}));
  EXPECT_EQ(got.size(), 2u);
}

TEST(CandidateSearch, EqualScoresKeepTheEarlierCandidate) {
  World wd(10, 3);
  for (int i : {5, 2, 8, 1}) wd.columns[1].push_back({i, 1.0});
  wd.h->set(1, 2.0);
  // Slots fill with 5, then 2 goes below it; 8 and 1 tie with the lowest.
  EXPECT_EQ(wd.run(2), (std::vector<int>{2, 5}));
}

TEST(CandidateSearch, BiasNeverScoresAndSelectionZeroTakesNothing) {
  // Column 0 ramps down, column 1 up: were the bias scored, instance 0
  // would win; without it instance 9 does.
  World wd(10, 3);
  wd.ramp(0, iota_list(0, 10));
  std::vector<int> up = iota_list(0, 10);
  std::reverse(up.begin(), up.end());
  wd.ramp(1, up);
  wd.h->set(0, 100.0);  // the solver never stores it; the search skips it
  wd.h->set(1, 1.0);
  EXPECT_EQ(wd.run(1), std::vector<int>{9});
  EXPECT_EQ(wd.run(1), std::vector<int>{9});  // buffers reused cleanly
  World wz(10, 3);
  wz.ramp(1, iota_list(0, 10));
  wz.h->set(1, 1.0);
  EXPECT_TRUE(wz.run(0).empty());
  // Only the bias: nothing is scored at all.
  World wb(10, 3);
  wb.ramp(0, iota_list(0, 10));
  wb.h->set(0, 1.0);
  EXPECT_TRUE(wb.run(5).empty());
}

// S = 1 reads 10 entries of a longer column, from the end matching the sign.
TEST(CandidateSearch, ColumnReadLimits) {
  struct Case {
    int length;
    double weight;
    std::vector<int> ineligible;  // positions in the column
    std::vector<int> expected;    // instance appended (instance = position)
  } cases[] = {
      // 15 entries, positive weight: the top 10 are read.
      {15, 1.0, {}, {0}},
      {15, 1.0, iota_list(0, 10), {}},
      // 15 entries, negative weight: only the bottom 10 (positions 5..14).
      {15, -1.0, iota_list(5, 10), {}},
      {15, -1.0, iota_list(6, 9), {5}},
      // 10 entries: read whole for either sign.
      {10, -1.0, iota_list(1, 9), {0}},
      {10, 1.0, iota_list(0, 9), {9}},
  };
  for (const auto& c : cases) {
    World wd(20, 2);
    wd.ramp(1, iota_list(0, c.length));
    wd.h->set(1, c.weight);
    for (int i : c.ineligible) wd.y[i] = 1.0;
    EXPECT_EQ(wd.run(1), c.expected) << c.length << " " << c.weight;
  }
}

TEST(CandidateSearch, HundredWeightsExactHundredAndOneSampled) {
  for (int nnz : {100, 101}) {
    World wd(30, 200);
    for (int j = 1; j <= nnz; ++j) {
      wd.columns[j].push_back({j % 30, 1.0});
      wd.h->set(j, 1.0);
    }
    std::srand(3);
    wd.run(10);
    if (nnz == 100) {
      SparseVec exact;
      hash_to_sv(*wd.h, exact);
      EXPECT_EQ(wd.buf.sampled, exact);
    } else {
      EXPECT_LE(wd.buf.sampled.size(), 10u);
      double l1 = 0.0;
      for (const auto& e : wd.buf.sampled) l1 += e.second;
      EXPECT_NEAR(l1, 101.0, 1e-9);
    }
  }
}

// Fifty columns over the same twenty instances: 500 entries read, one slot
// per instance (the size check is in run).
TEST(CandidateSearch, ManyColumnsOverFewInstancesShareTheirSlots) {
  World wd(20, 60);
  for (int j = 1; j <= 50; ++j) {
    wd.ramp(j, iota_list(0, 20));
    wd.h->set(j, 1.0);
  }
  EXPECT_EQ(wd.run(1), std::vector<int>{0});
  EXPECT_EQ(wd.run(3), (std::vector<int>{2, 1, 0}));
}

// The selection of at most 1000 against the plain one, an ordered row of S
// slots where a newcomer must beat the lowest and goes below the equal ones.
// Scores come from two columns in unrelated orders with values from a short
// list, so that ties are common and the best ones arrive throughout.
TEST(CandidateSearch, SmallSelectionMatchesOrderedSlotsUnderTies) {
  const int N = 4000;
  for (int S : {1, 2, 7, 64, 333, 1000}) {
    World wd(N, 3);
    std::srand(S);
    const double steps[] = {2.0, 1.5, 1.0, 0.5};
    const int L = std::min(N, 10 * S);
    for (int j = 1; j <= 2; ++j) {
      std::vector<int> order = iota_list(0, N);
      for (int q = N - 1; q > 0; --q) std::swap(order[q], order[std::rand() % (q + 1)]);
      for (int q = 0; q < L; ++q) wd.columns[j].push_back({order[q], steps[q * 4 / L]});
      wd.h->set(j, j == 1 ? 1.0 : 0.5);
    }
    // Positives, listed first as the solver lists its active set: never
    // taken, and their touches go to no slot.
    std::vector<int> positives;
    for (int i = 0; i < N; i += 5) {
      wd.y[i] = 1.0;
      positives.push_back(i);
    }
    // Scores and first-touch order as the phase reads them.
    std::vector<double> score(N, 0.0);
    std::vector<int> touched;
    for (int j = 1; j <= 2; ++j)
      for (const auto& [i, x] : wd.columns[j]) {
        if (std::find(touched.begin(), touched.end(), i) == touched.end()) touched.push_back(i);
        score[i] += x * (j == 1 ? 1.0 : 0.5);
      }
    std::vector<std::pair<int, double>> slots(S, {-1, kUnscored});
    for (int i : touched) {
      if (wd.y[i] > 0 || !(score[i] > slots[0].second)) continue;
      int p = 1;
      for (; p < S && slots[p].second < score[i]; ++p) slots[p - 1] = slots[p];
      slots[p - 1] = {i, score[i]};
    }
    std::vector<int> expected = positives;
    for (const auto& slot : slots)
      if (slot.first != -1) expected.push_back(slot.first);
    EXPECT_EQ(wd.run(S, positives), expected) << "S " << S;
    const long scored_positives =
        std::count_if(touched.begin(), touched.end(), [&](int i) { return wd.y[i] > 0; });
    EXPECT_EQ(wd.buf.scored_count, touched.size() - scored_positives) << "S " << S;
  }
}

TEST(CandidateSearch, LargeSelectionTakesTheBestEligible) {
  const int N = 3000, S = 1200;
  World wd(N, 2);
  std::vector<int> order = iota_list(0, N);
  std::srand(17);
  for (int q = N - 1; q > 0; --q) std::swap(order[q], order[std::rand() % (q + 1)]);
  wd.ramp(1, order);  // order[q] has the q-th highest score
  wd.h->set(1, 1.0);
  std::set<int> best(order.begin(), order.begin() + S);
  std::vector<int> got = wd.run(S);
  EXPECT_EQ(std::set<int>(got.begin(), got.end()), best);
  EXPECT_EQ(got.size(), static_cast<size_t>(S));

  // Some of the best are positives or active: never taken, all other best
  // ones are, and the walk still fills S from the rest.
  World wx(N, 2);
  wx.ramp(1, order);
  wx.h->set(1, 1.0);
  std::set<int> excluded;
  for (int q = 0; q < S; q += 7) {
    (q % 2 ? wx.y : wx.alpha)[order[q]] = 1.0;
    excluded.insert(order[q]);
  }
  got = wx.run(S, {order[0]});
  ASSERT_EQ(got.size(), static_cast<size_t>(S) + 1);
  // The partition here depends on every entry: the active one is scored too.
  EXPECT_EQ(wx.buf.scored_count, static_cast<size_t>(N));
  std::set<int> taken(got.begin() + 1, got.end());
  EXPECT_EQ(taken.size(), static_cast<size_t>(S));
  for (int q = 0; q < S; ++q) {
    EXPECT_EQ(taken.count(order[q]), excluded.count(order[q]) ? 0u : 1u) << q;
  }
}

}  // namespace

}  // namespace ostra
