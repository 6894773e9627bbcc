// The generator behind reproducible training: xoshiro256** (Blackman and
// Vigna), with its four state words filled by splitmix64, the seeding its
// authors recommend. Both are the published algorithms, bit for bit, so a
// seed gives the same sequence with every compiler and on every machine.
#pragma once

#include <cstdint>

namespace ostra {

// splitmix64: a Weyl sequence with step 0x9E3779B97F4A7C15 through a
// bijective mixer; every 64-bit seed is good, including 0.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

// xoshiro256**: 256 bits of state, period 2^256 - 1; the state must not be
// all zero, which four distinct splitmix64 outputs never are.
class Xoshiro256StarStar {
 public:
  explicit Xoshiro256StarStar(SplitMix64 seeder) {
    for (auto& word : s_) word = seeder.next();
  }
  Xoshiro256StarStar(std::uint64_t s0, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3)
      : s_{s0, s1, s2, s3} {}

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

}  // namespace ostra
