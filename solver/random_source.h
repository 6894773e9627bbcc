// Where the solver's random draws come from. Without a seed the first solver
// thread (and the set-up) calls the process-wide rand(), exactly as the
// solver has always drawn; every further thread draws from a stream of its
// own of the same generator (the C library's random_r, the generator behind
// rand()), since one state shared by all threads costs a cache-line transfer
// and a contended lock per draw and serialised the threads. With a seed each class, and the weight
// tables' permutation, gets a generator of its own (xoshiro256**, see xoshiro.h), so what a class
// draws depends on the seed and the class alone, not on the thread or process that solves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "solver/xoshiro.h"

namespace ostra {

// One stream of the C library's additive generator, used by one thread at a
// time: what srand(seed) followed by rand() calls would give, without rand()'s
// lock and shared state. Pinned in memory (the library's state points into
// its own buffer).
class RandStream {
 public:
  explicit RandStream(unsigned seed);
  RandStream(const RandStream&) = delete;
  RandStream& operator=(const RandStream&) = delete;
  int next() {
    std::int32_t r;
    random_r(&data_, &r);
    return r;
  }

 private:
  random_data data_{};
  char state_[128];  // the size rand() itself uses
};

class RandomSource {
 public:
  // The process-wide rand(). Holds no state of its own, so every thread may
  // use it at once (rand() itself is what they share).
  static RandomSource& shared();
  // Draws from stream, which the caller keeps alive and uses on one thread.
  static RandomSource from_stream(RandStream& stream);
  // Class k's generator for seed (k >= 0).
  static RandomSource for_class(std::uint64_t seed, int k);
  // The generator of the weight tables' permutation for seed: a stream no
  // class index can name.
  static RandomSource for_permutation(std::uint64_t seed);

  // Uniform in [0, n), n >= 1. From rand(): rand() % n (rand() is below
  // 2^31, so this is as close to uniform as the solver always had it).
  std::size_t below(std::size_t n) {
    if (!own_) return static_cast<std::size_t>(raw()) % n;
    // Lemire's multiply-and-reject: exactly uniform, one draw nearly always.
    unsigned __int128 m = static_cast<unsigned __int128>(generator_.next()) * n;
    if (static_cast<std::uint64_t>(m) < n) {
      const std::uint64_t threshold = (0 - static_cast<std::uint64_t>(n)) % n;
      while (static_cast<std::uint64_t>(m) < threshold)
        m = static_cast<unsigned __int128>(generator_.next()) * n;
    }
    return static_cast<std::size_t>(m >> 64);
  }

  // Uniform in [0, 1], both ends included. From rand(): rand() / 2147483647.0.
  double unit() {
    if (!own_) return raw() / 2147483647.0;
    // 53 random bits over 2^53 - 1: k / (2^53 - 1), exact to the last bit.
    return static_cast<double>(generator_.next() >> 11) / 9007199254740991.0;
  }

 private:
  RandomSource() : own_(false), generator_(0, 0, 0, 0) {}
  RandomSource(std::uint64_t seed, std::uint64_t stream);

  int raw() { return stream_ ? stream_->next() : std::rand(); }

  bool own_;
  RandStream* stream_ = nullptr;  // without own_: null draws from rand()
  Xoshiro256StarStar generator_;  // used only when own_
};

}  // namespace ostra
