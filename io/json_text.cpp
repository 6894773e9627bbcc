/*
 * Builds the literal in one pass: ASCII is escaped or copied bytewise, and higher bytes go through
 * utf8_sequence, whose result decides between copying a whole sequence and escaping one byte.
 */
#include "io/json_text.h"

#include <cstdio>

namespace ostra {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t utf8_sequence(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  size_t n = 0;
  unsigned lowest = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, lowest = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, lowest = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. C3 A9
  // gives 3, then 3 << 6 | 0x29 = 0xE9.
  unsigned code = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  char code[8];
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20) {
      std::snprintf(code, sizeof code, "\\u%04x", b);
      out += code;
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (const size_t n = utf8_sequence(text, i); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      std::snprintf(code, sizeof code, "\\udc%02x", b);
      out += code;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace ostra
