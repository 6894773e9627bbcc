// Seeded training: a class's weights depend on the seed and the class alone,
// not on the thread that solves it, the number of threads or what that
// thread solved before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <sstream>

#include "tests/train/same_bits.h"
#include "tests/solver/solver_fixtures.h"

namespace ostra {

namespace {

// Classes big enough to grow a weight table past its 128 slots (so a grown
// table left by the previous class would change the slot order), and to
// take importance samples.
Problem seeded_problem() {
  return make_learnable(600, 400, {0.6, 0.4, 0.3, 0.2, 0.1, 0.05, 0.02, 0.5}, 40, 5);
}

// Solves every class of the problem with the given seed on a solver of T
// threads, class k on thread thread_of(k), in the order given.
template <typename ThreadOf>
std::vector<SparseVec> solve_all(Problem& prob, std::uint64_t seed, int T,
                                 const std::vector<int>& order, ThreadOf thread_of,
                                 bool* grew = nullptr) {
  Param param = make_param(&prob, 0.01, 1.0, T);
  param.seed = seed;
  Vantrel vt(&param);
  std::vector<SparseVec> out(vt.K);
  std::ostringstream log;  // the solver's lines are not the subject here
  std::streambuf* old = std::cerr.rdbuf(log.rdbuf());
  for (int k : order) {
    const int t = thread_of(k);
    solve_class(vt, t, k, out[k]);
    if (grew && vt.w_hash[t]->size > 128) *grew = true;
  }
  std::cerr.rdbuf(old);
  return out;
}

TEST(SeededSolve, WeightsIgnoreThreadsAndHistoryAndFollowTheSeed) {
  Problem prob = seeded_problem();
  std::vector<int> forward(Problem::K);
  std::iota(forward.begin(), forward.end(), 0);
  std::vector<int> backward(forward.rbegin(), forward.rend());

  std::srand(9);
  const int next = std::rand();
  std::srand(9);
  bool grew = false;
  const auto one_thread = solve_all(
      prob, 7, 1, forward, [](int) { return 0; }, &grew);
  EXPECT_EQ(std::rand(), next) << "a seeded run drew from rand()";
  ASSERT_TRUE(grew) << "no class grew its weight table: the fixture is too small";

  const auto three_threads = solve_all(prob, 7, 3, backward, [](int k) { return (k * 2) % 3; });
  const auto again = solve_all(prob, 7, 1, forward, [](int) { return 0; });
  const auto other_seed = solve_all(prob, 8, 1, forward, [](int) { return 0; });
  int differs = 0;
  for (int k = 0; k < Problem::K; ++k) {
    EXPECT_FALSE(one_thread[k].empty()) << "class " << k;
    EXPECT_TRUE(same_bits(one_thread[k], three_threads[k])) << "class " << k;
    EXPECT_TRUE(same_bits(one_thread[k], again[k])) << "class " << k;
    differs += !same_bits(one_thread[k], other_seed[k]);
  }
  EXPECT_GE(differs, Problem::K / 2);
}

// One permutation for every table, drawn from the seed alone: the same for
// any thread count, another for another seed, and no value taken from
// rand().
TEST(SeededSetup, OnePermutationFromTheSeed) {
  Problem prob = make_problem({{{1, 1.0}}, {{2, 1.0}}}, {{0}, {}}, 50, 1);
  auto perm_of = [&](std::uint64_t seed, int T) {
    Param param = make_param(&prob, 0.1, 1.0, T);
    param.seed = seed;
    Vantrel vt(&param);
    for (int t = 1; t < T; ++t) EXPECT_EQ(vt.w_hash[t]->index_map, vt.w_hash[0]->index_map);
    return vt.w_hash[0]->index_map->perm;
  };
  std::srand(4);
  const int next = std::rand();
  std::srand(4);
  const std::vector<int> p = perm_of(7, 3);
  EXPECT_EQ(std::rand(), next);
  std::vector<int> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(50);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity);
  EXPECT_NE(p, identity);
  EXPECT_EQ(perm_of(7, 1), p);
  EXPECT_NE(perm_of(8, 3), p);
}

}  // namespace

}  // namespace ostra
