// Number conversion with the results of strtol (base 10) and strtod, with a
// fast path for plain decimal text. The text must be terminated by a
// character that cannot continue a number (the reader ends every line with a
// NUL, and ':' or ' ' end a piece).
#pragma once

#include <cstdint>
#include <cstdlib>

namespace number_parse {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// As strtol(s, nullptr, 10).
inline long to_long(const char* s) {
  const char* p = s;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!is_digit(*p)) return std::strtol(s, nullptr, 10);  // white space, no digit
  uint64_t m = 0;
  int digits = 0;
  while (is_digit(*p) && digits < 18) {
    m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    ++digits;
  }
  if (is_digit(*p)) return std::strtol(s, nullptr, 10);  // may saturate
  const long value = static_cast<long>(m);
  return negative ? -value : value;
}

// As strtod(s, nullptr).
inline double to_double(const char* s) {
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
                                  1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint64_t m = 0;
  int digits = 0;  // digits taken into m, leading zeros excluded
  int any = 0;     // digits seen at all
  int frac = 0;    // digits after the point
  while (is_digit(*p)) {
    if (m != 0 || *p != '0') {
      if (++digits > 19) return std::strtod(s, nullptr);
      m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
    ++p;
    ++any;
  }
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) {
      if (m != 0 || *p != '0') {
        if (++digits > 19) return std::strtod(s, nullptr);
        m = m * 10 + static_cast<uint64_t>(*p - '0');
      }
      ++frac;
      ++p;
      ++any;
    }
  }
  // Exponents, hexadecimal, inf/nan, white space and long mantissas take the
  // library's path. Otherwise m and 10^frac are exact doubles, and one
  // correctly rounded division gives the correctly rounded value.
  if (any == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' ||
      frac > 22 || m > (uint64_t{1} << 53))
    return std::strtod(s, nullptr);
  const double value = static_cast<double>(m) / kPow10[frac];
  return negative ? -value : value;
}

}  // namespace number_parse
