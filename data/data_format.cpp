/*
 * Cleans a line of data in place and checks or converts its tokens. Once normalise has squeezed
 * the blanks, a feature token can be read in two ways: parse_feature takes it whole or returns the
 * kind of fault, while read_feature_prefix converts what it can and flags the rest. Label names
 * are checked separately, against the characters that would split them.
 */
#include "data/data_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ostra {

namespace data_format {

bool all_digits(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* p = begin; p != end; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool read_index(const char* begin, const char* end, long* value) {
  // from_chars alone would accept a leading minus; after this check only a number too large for a
  // long can fail.
  if (!all_digits(begin, end)) return false;
  const auto [ptr, ec] = std::from_chars(begin, end, *value);
  return ec == std::errc() && ptr == end;
}

// Most lines need no change: a branch-free count (which the compiler
// vectorises) tells whether this one does.
char* normalise(char* begin, char* end) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(begin);
  const size_t n = static_cast<size_t>(end - begin);
  unsigned drops = 0;
  for (size_t i = 1; i < n; ++i)
    drops |= static_cast<unsigned>(u[i] == ' ') &
             (static_cast<unsigned>(u[i - 1] == ' ') | static_cast<unsigned>(u[i - 1] == ','));
  if (drops == 0) return end;
  char* out = begin;
  for (char* p = begin; p != end; ++p) {
    // Compares with the last character kept, not the last one read: in "a,  b" the comma stays at
    // out[-1] while both blanks go, giving "a,b".
    if (*p == ' ' && out != begin && (out[-1] == ' ' || out[-1] == ',')) continue;
    *out++ = *p;
  }
  *out = '\0';
  return out;
}

char model_breaking_space(const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c)
    if (*c == '\t' || *c == '\r' || *c == '\v' || *c == '\f') return *c;
  return 0;
}

const char* describe_space(char c) {
  switch (c) {
    case '\t':
      return "a tab (\\t)";
    case '\r':
      return "a carriage return (\\r)";
    case '\v':
      return "a vertical tab (\\v)";
    // Reached for any other character too, so c must come from model_breaking_space.
    default:
      return "a form feed (\\f)";
  }
}

bool is_label_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (c == ' ' || c == '\n' || c == ',' || c == ':' || c == '\0') return false;
  return model_breaking_space(name.data(), name.data() + name.size()) == 0;
}

TokenFault parse_feature(const char* tok, const char* tok_end, const char* colon, long* index,
                         double* value) {
  if (colon == nullptr) return TokenFault::no_colon;
  // Sorts a failed read by cause: "99999999999999999999:1" is large_index, "-3:1" negative_index,
  // and "2x:1" or ":1" bad_index.
  if (!read_index(tok, colon, index))
    return all_digits(tok, colon)                                      ? TokenFault::large_index
           : tok != colon && *tok == '-' && all_digits(tok + 1, colon) ? TokenFault::negative_index
                                                                       : TokenFault::bad_index;
  if (colon + 1 == tok_end) return TokenFault::no_value;
  char* value_end = nullptr;
  *value = std::strtod(colon + 1, &value_end);
  if (value_end == colon + 1 || value_end != tok_end) return TokenFault::bad_value;
  // An overflowing value reads as inf; neither it nor nan can train or
  // score anything.
  if (!std::isfinite(*value)) return TokenFault::not_finite;
  return TokenFault::none;
}

PrefixFeature read_feature_prefix(const char* tok, const char* tok_end, const char* colon) {
  PrefixFeature f;
  char* end = nullptr;
  f.index = std::strtol(tok, &end, 10);
  // For "3.9:2" strtol stops at the point, so the index is 3 and this flag is set.
  f.index_rest = end != colon;
  const char* value_text = colon + 1;
  f.value = std::strtod(value_text, &end);
  f.value_missing = end == value_text;
  // With no number at all only value_missing is set, so "1:abc" is not flagged twice.
  f.value_rest = !f.value_missing && end != tok_end;
  return f;
}

}  // namespace data_format

}  // namespace ostra
