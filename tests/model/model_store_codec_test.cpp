#include <gtest/gtest.h>

#include <sstream>

#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::float64;
using fixture::int32;

TEST(RecordCodec, RecordBytesAreClassCountThenPackedPairs) {
  // Class 7 with the single pair (3, 0.5): 4 + 4 + 12 bytes, no gap.
  const std::string expected =
      int32(7) + int32(1) + int32(3) + std::string("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8);
  EXPECT_EQ(fixture::record(7, {{3, 0.5}}), expected);
  EXPECT_EQ(fixture::record(4, {}), int32(4) + int32(0));
}

TEST(RecordCodec, RoundTripKeepsPairsInOrder) {
  const SparseVec v = {{9, -1.5}, {0, 1e-300}, {3, 2.5e8}, {9, 0.1}};
  std::stringstream s;
  s << v << SparseVec{} << v;
  SparseVec a, b, c;
  ASSERT_TRUE(s >> a >> b >> c);
  EXPECT_EQ(a, v);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c, v);
  SparseVec d;
  EXPECT_FALSE(s >> d);
}

TEST(RecordCodec, DamagedCountFailsTheStream) {
  {
    std::stringstream s(int32(-1) + int32(3) + float64(1.0));
    SparseVec v;
    EXPECT_FALSE(s >> v);
  }
  {
    // A count far beyond the stream's content must fail, not allocate it.
    std::stringstream s(int32(2000000000) + int32(3) + float64(1.0));
    SparseVec v;
    EXPECT_FALSE(s >> v);
    EXPECT_LT(v.size(), 4096u);
  }
}

}  // namespace

}  // namespace ostra
