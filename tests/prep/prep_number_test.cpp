// The fast shortest-double writer against its reference, std::to_chars.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data/number_parse.h"
#include "prep/shortest_double.h"

namespace ostra {

namespace {

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double. It writes no final NUL, so the string is built from the start of the buffer and the
// returned end.
std::string reference(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string fast(double v) {
  char buf[64];
  return std::string(buf, shortest_double::write(buf, v));
}

TEST(ShortestDouble, ChosenValuesAsTheLibraryWritesThem) {
  // Many of these lie where the notation changes. The library takes the shorter of fixed and
  // exponent form, and fixed on a tie: 10000 stays as it is, while 100000 becomes 1e+05.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           0.1,
                           0.001,
                           0.0001,
                           0.00012,
                           1e-8,
                           1.5e-8,
                           9.99e-9,
                           10.0,
                           1000.0,
                           10000.0,
                           100000.0,
                           120000.0,
                           123456.0,
                           1e14,
                           999999999999999.0,
                           1e15,
                           0.123456,
                           0.3,
                           1.0 / 3.0,
                           2.5e-7,
                           12.000001,
                           7e-5,
                           7.1e-5,
                           100.25,
                           5e-324,
                           1.7976931348623157e308};
  for (const double v : values) EXPECT_EQ(fast(v), reference(v)) << reference(v);
}

// Decimals of every length and scale the files hold, and arbitrary doubles
// (transformed values), all as the library writes them.
TEST(ShortestDouble, RandomDecimalsAndDoubles) {
  // A fixed seed repeats the same values in each run, so a reported mismatch can be found again.
  std::mt19937_64 rng(12);
  char text[64];
  int mismatches = 0;
  for (int i = 0; i < 300000 && mismatches < 10; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const int places = static_cast<int>(rng() % 11);
    // Ends as 10 to the power of digits, at most 1e17, which fits in 64 bits.
    uint64_t limit = 1;
    for (int d = 0; d < digits; ++d) limit *= 10;
    // The number is an integer with a negative exponent: 1234 with 3 places gives "1234e-3", read
    // as 1.234.
    std::snprintf(text, sizeof text, "%s%llue-%d", rng() % 2 ? "-" : "",
                  static_cast<unsigned long long>(rng() % limit), places);
    const double decimal = std::strtod(text, nullptr);
    uint64_t bits = rng();
    double any;
    // Random bits reach the whole range of exponents, but also infinities and NaNs, which the loop
    // below skips.
    std::memcpy(&any, &bits, sizeof any);
    for (const double v : {decimal, any}) {
      if (!std::isfinite(v)) continue;
      if (fast(v) != reference(v)) {
        ++mismatches;
        ADD_FAILURE() << reference(v) << " written as " << fast(v);
      }
    }
  }
}

// A plain token's value written from its decimal text, as the converter
// does, against the library writing the double that strtod reads.
TEST(ShortestDouble, PlainDecimalsAsTheLibraryWritesThem) {
  // Indexed by the number of places, this brings each mantissa to eight places: 2.5 as mantissa 25
  // with 1 place becomes 250000000. With at most seven digits before the point the product stays
  // below 1e15.
  static const uint64_t kScale[] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
  std::mt19937_64 rng(5);
  int mismatches = 0;
  for (int i = 0; i < 300000 && mismatches < 10; ++i) {
    // "1:" and up to 7 digits, a point and up to 7 places (zeros likely).
    std::string token = "1:";
    if (rng() % 2) token += '-';
    const int whole = static_cast<int>(rng() % 8), places = static_cast<int>(rng() % 8);
    for (int d = 0; d < whole; ++d) token += static_cast<char>('0' + (rng() % 3 ? rng() % 10 : 0));
    // Without whole digits a point and at least one place are forced, so the token has a value to
    // read.
    if (places > 0 || whole == 0) {
      token += '.';
      for (int d = 0; d < std::max(places, 1); ++d)
        token += static_cast<char>('0' + (rng() % 3 ? rng() % 10 : 0));
    }
    token.append(8, '\0');  // the readable bytes behind the text
    long index;
    double value;
    number_parse::PlainDecimal decimal{};
    ASSERT_NE(number_parse::plain_feature(token.c_str(), &index, &value, &decimal), nullptr)
        << token.c_str();
    char buf[64];
    // This local string hides the function of the same name. Its text is made from the parsed
    // digits alone; the double in value is not used.
    const std::string fast(
        buf, shortest_double::write_decimal(buf, decimal.negative,
                                            decimal.mantissa * kScale[decimal.places], 8));
    // Skips the "1:" in front of the value; strtod stops at the NUL bytes behind it.
    const std::string expected = reference(std::strtod(token.c_str() + 2, nullptr));
    if (fast != expected) {
      ++mismatches;
      ADD_FAILURE() << token.c_str() << ": " << expected << " written as " << fast;
    }
  }
}

}  // namespace

}  // namespace ostra
