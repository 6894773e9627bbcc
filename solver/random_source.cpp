// The solver's random sources: rand() or a generator per stream of a seed.
#include "solver/random_source.h"

namespace ostra {

namespace {

// Classes use their index as stream number (below 2^31); the permutation
// uses one above every class index.
constexpr std::uint64_t kPermutationStream = std::uint64_t{1} << 63;

}  // namespace

RandStream::RandStream(unsigned seed) { initstate_r(seed, state_, sizeof state_, &data_); }

RandomSource& RandomSource::shared() {
  static RandomSource process_wide;
  return process_wide;
}

RandomSource RandomSource::from_stream(RandStream& stream) {
  RandomSource source;
  source.stream_ = &stream;
  return source;
}

// The stream's four state words are the splitmix64 outputs that follow the
// start mix(seed) XOR stream. The seed is mixed first, so nearby seeds (7 and
// 8) give unrelated generators. Two streams' starts differ (mod 2^64) by less
// than 2^31 or by 2^63 plus less than 2^31, never by 1, 2 or 3 splitmix64
// steps, so no state word of one stream is a state word of another.
RandomSource::RandomSource(std::uint64_t seed, std::uint64_t stream)
    : own_(true), generator_(SplitMix64(SplitMix64(seed).next() ^ stream)) {}

RandomSource RandomSource::for_class(std::uint64_t seed, int k) {
  return RandomSource(seed, static_cast<std::uint64_t>(k));
}

RandomSource RandomSource::for_permutation(std::uint64_t seed) {
  return RandomSource(seed, kPermutationStream);
}

}  // namespace ostra
