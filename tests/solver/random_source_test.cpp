#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "solver/random_source.h"
#include "solver/xoshiro.h"

namespace ostra {

namespace {

// The published reference outputs of both algorithms.
TEST(Generator, SplitMix64ReferenceOutputs) {
  SplitMix64 g(1234567);
  const std::uint64_t expected[] = {6457827717110365317ULL, 3203168211198807973ULL,
                                    9817491932198370423ULL, 4593380528125082431ULL,
                                    16408922859458223821ULL};
  for (std::uint64_t e : expected) EXPECT_EQ(g.next(), e);
}

TEST(Generator, Xoshiro256StarStarReferenceOutputs) {
  Xoshiro256StarStar g(1, 2, 3, 4);
  const std::uint64_t expected[] = {11520ULL,
                                    0ULL,
                                    1509978240ULL,
                                    1215971899390074240ULL,
                                    1216172134540287360ULL,
                                    607988272756665600ULL,
                                    16172922978634559625ULL,
                                    8476171486693032832ULL,
                                    10595114339597558777ULL,
                                    2904607092377533576ULL};
  for (std::uint64_t e : expected) EXPECT_EQ(g.next(), e);
}

// Without a seed the source is rand() itself: same values, same number of
// calls, so runs without -s draw exactly what they always drew.
TEST(RandomSource, SharedIsRandCallForCall) {
  std::srand(41);
  std::vector<int> r(6);
  for (int& v : r) v = std::rand();
  std::srand(41);
  RandomSource& shared = RandomSource::shared();
  EXPECT_EQ(shared.below(1000), static_cast<std::size_t>(r[0]) % 1000);
  EXPECT_EQ(shared.below(7), static_cast<std::size_t>(r[1]) % 7);
  EXPECT_EQ(shared.unit(), r[2] / 2147483647.0);
  EXPECT_EQ(shared.below(1), 0u);
  EXPECT_EQ(shared.unit(), r[4] / 2147483647.0);
  EXPECT_EQ(std::rand(), r[5]);
}

// A thread's stream is rand() after srand(seed), value for value (seed 0
// included, which the library takes as 1), and never moves rand() itself.
TEST(RandStream, IsRandAfterSrandWithoutTouchingIt) {
  for (unsigned seed : {0u, 1u, 31u, 4000000000u}) {
    std::srand(seed);
    std::vector<int> want(400);
    for (int& v : want) v = std::rand();
    std::srand(77);
    const int next = std::rand();
    std::srand(77);
    RandStream stream(seed);
    RandomSource source = RandomSource::from_stream(stream);
    EXPECT_EQ(source.below(1000), static_cast<std::size_t>(want[0]) % 1000);
    EXPECT_EQ(source.unit(), want[1] / 2147483647.0);
    for (size_t d = 2; d < want.size(); ++d)
      ASSERT_EQ(stream.next(), want[d]) << "seed " << seed << ", draw " << d;
    EXPECT_EQ(std::rand(), next) << "seed " << seed;
  }
}

std::vector<std::uint64_t> draws(RandomSource g, int n) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(g.below(UINT64_MAX));
  return out;
}

// Same seed and class: same sequence. Another class, another seed (also a
// neighbouring one) or the permutation stream: another sequence. A seeded
// source never touches rand().
TEST(RandomSource, StreamsRepeatAndDifferWithoutTouchingRand) {
  std::srand(3);
  const int next = std::rand();
  std::srand(3);
  const auto a = draws(RandomSource::for_class(7, 0), 8);
  EXPECT_EQ(draws(RandomSource::for_class(7, 0), 8), a);
  std::set<std::vector<std::uint64_t>> seen = {a};
  seen.insert(draws(RandomSource::for_class(7, 1), 8));
  seen.insert(draws(RandomSource::for_class(8, 0), 8));
  seen.insert(draws(RandomSource::for_class(0, 0), 8));
  seen.insert(draws(RandomSource::for_class(7, 2147483647), 8));
  seen.insert(draws(RandomSource::for_permutation(7), 8));
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(std::rand(), next);
}

// below(n): every value of a small range, nothing outside, near-equal
// counts; unit(): within [0, 1] with mean 1/2.
TEST(RandomSource, SeededDrawsKeepTheirDistributions) {
  RandomSource g = RandomSource::for_class(11, 5);
  for (std::size_t n : {1u, 2u, 3u, 10u}) {
    std::vector<int> count(n, 0);
    const int draws_per_value = 4000;
    for (std::size_t d = 0; d < n * draws_per_value; ++d) {
      const std::size_t v = g.below(n);
      ASSERT_LT(v, n);
      ++count[v];
    }
    for (int c : count) EXPECT_NEAR(c, draws_per_value, 300) << "n=" << n;
  }
  // A range near 2^64 takes the rejection path now and then; still inside.
  const std::size_t huge = (std::size_t{1} << 63) + (std::size_t{1} << 62);
  for (int d = 0; d < 1000; ++d) ASSERT_LT(g.below(huge), huge);
  double sum = 0.0;
  for (int d = 0; d < 100000; ++d) {
    const double u = g.unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LE(u, 1.0);
    sum += u;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.005);
}

}  // namespace

}  // namespace ostra
