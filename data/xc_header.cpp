/*
 * Counts the blank-separated words of a line, giving up at the first that is not all digits; a
 * blank line counts none and fails.
 */
#include "data/xc_header.h"

#include "data/data_format.h"

namespace ostra {

bool looks_like_xc_header(const char* begin, const char* end) {
  int numbers = 0;
  for (const char* p = begin;;) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    const char* number = p;
    while (p != end && *p != ' ' && *p != '\t') ++p;
    if (!data_format::all_digits(number, p)) return false;
    ++numbers;
  }
  return numbers == 2 || numbers == 3;
}

}  // namespace ostra
