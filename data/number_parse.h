// The data reader's fast path for plain index:value tokens, eight digits at
// a time.
#pragma once

#include <cstdint>
#include <cstring>

namespace ostra {

namespace number_parse {

// Number of leading ASCII digits among the 8 bytes at p (0 to 8), and
// their value. The caller guarantees 8 readable bytes at p; the text's
// terminating NUL stops the digit run.
inline int eight_digits(const char* p, uint64_t* value) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // A byte is a digit when neither b - '0' nor b + 0x46 sets its top bit.
  // Borrows only travel upwards, past the first non-digit, where they no
  // longer matter.
  const uint64_t non_digit =
      ((v - 0x3030303030303030ULL) | (v + 0x4646464646464646ULL) | v) & 0x8080808080808080ULL;
  const int n = non_digit == 0 ? 8 : __builtin_ctzll(non_digit) / 8;
  if (n == 0) return 0;
  uint64_t d = v - 0x3030303030303030ULL;
  if (n < 8) d <<= (8 - n) * 8;  // the digits move up; zeros lead
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
       (((d >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
      32;
  *value = d & 0xFFFFFFFFULL;
  return n;
}

// A plain decimal: (negative ? -1 : 1) * mantissa / 10^places, with at most
// 7 digits before and 7 after the point.
struct PlainDecimal {
  uint64_t mantissa;
  int places;
  bool negative;
};

// The common feature token: up to 7 index digits, ":", an optional minus,
// up to 7 digits, optionally "." and up to 7 digits, then a blank or the
// end of the text (NUL). Gives exactly what strtol and strtod give for the
// two pieces. Returns the end of the token, or nullptr when the token needs
// the general path (anything else, including every error). The text must
// have 8 readable bytes behind every position up to its end. *decimal gets
// the number as read, for callers that write it out again.
inline const char* plain_feature(const char* p, long* index, double* value, PlainDecimal* decimal) {
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  uint64_t i;
  const int index_digits = eight_digits(p, &i);
  if (index_digits == 0 || index_digits == 8 || p[index_digits] != ':') return nullptr;
  p += index_digits + 1;
  const bool negative = *p == '-';
  p += negative;
  uint64_t whole = 0;
  const int whole_digits = eight_digits(p, &whole);
  if (whole_digits == 8) return nullptr;
  p += whole_digits;
  uint64_t frac = 0;
  int frac_digits = 0;
  if (*p == '.') {
    ++p;
    frac_digits = eight_digits(p, &frac);
    if (frac_digits == 8) return nullptr;
    p += frac_digits;
  }
  if (whole_digits + frac_digits == 0 || (*p != ' ' && *p != '\0')) return nullptr;
  // At most 14 digits: the mantissa and 10^frac_digits are exact doubles,
  // so one division rounds correctly, as the library's conversion does.
  const uint64_t m = whole * static_cast<uint64_t>(kPow10[frac_digits]) + frac;
  *index = static_cast<long>(i);
  const double v = static_cast<double>(m) / kPow10[frac_digits];
  *value = negative ? -v : v;
  *decimal = {m, frac_digits, negative};
  return p;
}

inline const char* plain_feature(const char* p, long* index, double* value) {
  PlainDecimal unused;
  return plain_feature(p, index, value, &unused);
}

}  // namespace number_parse

}  // namespace ostra
