// The shortest text that reads back as the same double, as std::to_chars
// writes it (fixed or exponent notation, whichever is shorter; fixed on a
// tie), with a fast path for the common values of data files: decimals of
// at most 15 significant digits and at most 8 decimal places.
//
// Why the fast path is exact: when m / 10^f, correctly rounded, is v and m
// has at most 15 digits, no other decimal of at most 15 digits rounds to v
// (15 digits survive a round trip through a double), so the fewest digits
// are those of m without its trailing zeros.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ostra {

namespace shortest_double {

// The eight decimal digits of x < 10^8 as ASCII, the first in the lowest
// byte: two four-digit lanes, split into two-digit and then one-digit lanes
// by multiplying with scaled reciprocals (exact in these ranges).
inline uint64_t eight_places(uint32_t x) {
  uint64_t v = (x / 10000) | (static_cast<uint64_t>(x % 10000) << 32);
  const uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
  v = ((v - hundreds * 100) << 16) | hundreds;
  const uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000FULL;
  v = ((v - tens * 10) << 8) | tens;
  return v | 0x3030303030303030ULL;
}

// The nearest integer to 0 <= t < 2^52 (ties to even): adding 2^52 leaves
// no bits below the point (the compiler may not fold it without fast-math
// flags). Unlike nearbyint it needs no library call.
inline double to_integer(double t) { return (t + 0x1p52) - 0x1p52; }

// Writes the decimal (negative ? -1 : 1) * m / 10^f, m < 10^15, f <= 8, as
// std::to_chars writes the double nearest to it (room for 32 characters);
// returns the end.
inline char* write_decimal(char* p, bool negative, uint64_t m, int f) {
  if (negative) *p++ = '-';
  if (m == 0) {
    *p = '0';
    return p + 1;
  }
  if (f == 8) {
    const uint32_t whole = static_cast<uint32_t>(m / 100000000);
    const uint32_t fraction = static_cast<uint32_t>(m % 100000000);
    if (fraction != 0) {
      // The eight places as ASCII, first place in the lowest byte.
      const uint64_t places = eight_places(fraction);
      const uint64_t nonzero = places ^ 0x3030303030303030ULL;
      const int shown = 8 - __builtin_clzll(nonzero) / 8;  // without trailing zeros
      const int leading = __builtin_ctzll(nonzero) / 8;    // zeros after the point
      // Fixed notation is the shorter unless whole is 0 and more than two
      // zeros (three with several digits) follow the point.
      if (whole != 0 || leading <= 2 + (shown - leading > 1)) {
        p = std::to_chars(p, p + 8, whole).ptr;
        *p++ = '.';
        std::memcpy(p, &places, 8);
        return p + shown;
      }
    }
  }
  // The digits of m, lowest first, two at a time.
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  int n = 0;
  for (uint64_t x = m; x != 0;) {
    const unsigned pair = static_cast<unsigned>(x % 100);
    x /= 100;
    digits[n++] = kPairs[2 * pair + 1];
    digits[n++] = kPairs[2 * pair];
  }
  if (digits[n - 1] == '0') --n;
  // Decimal places that are trailing zeros go; then f is the fewest places.
  int low = 0;
  while (low < f && digits[low] == '0') ++low;
  f -= low;
  // Significant digits: [zeros, n) of the digits (an integer, f = 0, can
  // still end in zeros, which exponent notation drops).
  int zeros = low;
  while (zeros < n - 1 && digits[zeros] == '0') ++zeros;
  const int significant = n - zeros;
  const int kept = n - low;  // digits of m without the dropped places
  const int exponent = kept - 1 - f;
  const int sci_length = significant + (significant > 1) + 4;  // e+XX: |exponent| < 100
  const int fixed_length = f == 0 ? kept : (kept > f ? kept - f : 1) + 1 + f;
  if (fixed_length <= sci_length) {
    const int point = low + f;  // digits below this index follow the point
    if (f == 0) {
      for (int i = n - 1; i >= low; --i) *p++ = digits[i];
    } else if (n > point) {
      for (int i = n - 1; i >= point; --i) *p++ = digits[i];
      *p++ = '.';
      for (int i = point - 1; i >= low; --i) *p++ = digits[i];
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < point - n; ++i) *p++ = '0';
      for (int i = n - 1; i >= low; --i) *p++ = digits[i];
    }
  } else {
    *p++ = digits[n - 1];
    if (significant > 1) {
      *p++ = '.';
      for (int i = n - 2; i >= zeros; --i) *p++ = digits[i];
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    *p++ = static_cast<char>('0' + e / 10);
    *p++ = static_cast<char>('0' + e % 10);
  }
  return p;
}

// Writes v at p (room for 32 characters); returns the end.
inline char* write(char* p, double v) {
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double a = std::fabs(v);
  if (!(a >= 1e-8 && a < 1e15)) return std::to_chars(p, p + 32, v).ptr;
  if (a < 1e7) {
    // Below 10^7 eight places stay within 15 digits: one test decides.
    const double r = to_integer(a * 1e8);
    if (r / 1e8 != a) return std::to_chars(p, p + 32, v).ptr;
    return write_decimal(p, v < 0, static_cast<uint64_t>(r), 8);
  }
  for (int f = 0; f <= 8 && a * kPow10[f] < 1e15; ++f) {
    const double r = to_integer(a * kPow10[f]);
    if (r / kPow10[f] == a) return write_decimal(p, v < 0, static_cast<uint64_t>(r), f);
  }
  return std::to_chars(p, p + 32, v).ptr;
}

}  // namespace shortest_double

}  // namespace ostra
