// The tokens of the data format, for every reader of it (the data reader,
// ostraprep's readers) and for the label names the Python package is given.
//
// A line is "labels features" in blank-separated tokens: a run of blanks
// counts as one and a blank after a comma is dropped (normalise). Tokens
// before the first one holding a colon are labels, each a comma-separated
// list of names (of indices in the xc form); the others are index:value
// features. The fast path reads the common feature token; every other token
// goes to the general path.
#pragma once

#include <cstring>
#include <string_view>

#include "data/number_parse.h"

namespace ostra {

namespace data_format {

// Drops a blank that follows a blank or a comma; returns the new end (NUL
// written there when it moved).
char* normalise(char* begin, char* end);

// The label-name rule. The model files separate label names by white
// space, so a name holding any other white space than a blank (which
// already ends a token of a data file) could be written but never read
// back. Returns the first such character of [begin, end), or 0.
char model_breaking_space(const char* begin, const char* end);
// "a tab (\t)" and so on, for a character model_breaking_space returns.
const char* describe_space(char c);
// A name given outside a data file (the Python package's label_names):
// not empty, and no character a data file's label token cannot carry
// (blank, newline, ',', ':', NUL) or a model file cannot hold.
bool is_label_name(std::string_view name);

// Calls piece(begin, end) for each comma-separated piece of [begin, end),
// empty ones included, except a single empty piece after a final comma.
template <typename Piece>
void for_each_piece(char* begin, char* end, Piece&& piece) {
  while (begin < end) {
    char* comma = static_cast<char*>(std::memchr(begin, ',', end - begin));
    if (comma == nullptr) comma = end;
    piece(begin, comma);
    begin = comma + 1;
  }
}

// Whether [begin, end) is one or more decimal digits and nothing else.
bool all_digits(const char* begin, const char* end);
// A non-negative decimal integer filling [begin, end) that fits a long.
bool read_index(const char* begin, const char* end, long* value);

enum class TokenFault {
  none,
  no_colon,        // no colon in the token
  no_value,        // nothing after the colon
  bad_index,       // the index is not wholly decimal digits
  negative_index,  // the index is '-' and digits
  large_index,     // the index is digits but does not fit a long
  bad_value,       // the value is not wholly a number
  not_finite,      // the value reads as inf or nan
};

// Reads the feature token [tok, tok_end) (*tok_end is NUL) into *index and
// *value; colon is its first colon or nullptr. The index must be wholly
// decimal digits and the value wholly a number as strtod reads one ("1.5",
// "-2e-3", "+1", ".5"): "1:abc", "2:1.5abc", "1:1e", "2x:1" or "3.9:2" are
// faults, never read as far as they go.
TokenFault parse_feature(const char* tok, const char* tok_end, const char* colon, long* index,
                         double* value);

// The data reader's reading of a feature token [tok, tok_end) (*tok_end is
// NUL) whose first colon is colon, with the C library's prefix conversions:
// the index is what strtol reads from tok, the value what strtod reads after
// the colon; text a conversion does not take (after the number, after a
// second colon) is ignored, and a value that does not begin with a number
// reads as 0. The flags say what was left unread, for the reader's warning.
struct PrefixFeature {
  long index = 0;
  double value = 0;
  bool index_rest = false;     // text between the index's number and the colon
  bool value_rest = false;     // text after the value's number
  bool value_missing = false;  // no number after the colon: read as 0
  bool whole() const { return !index_rest && !value_rest && !value_missing; }
};
PrefixFeature read_feature_prefix(const char* tok, const char* tok_end, const char* colon);

// Walks the tokens of the normalised line [begin, end) (*end is NUL, with 8
// readable bytes behind it); in_features tells whether the line starts in
// the features (no labels). For each token it calls
//   sink.plain(index, value, decimal) for one the fast path read; false
//       sends the token to the general path instead,
//   sink.label(tok, tok_end) for a label token,
//   sink.feature(tok, tok_end, colon) for any other token,
// with *tok_end set to NUL. Empty tokens (a blank at the start) are skipped.
template <typename Sink>
void for_each_token(char* begin, char* end, bool in_features, Sink& sink) {
  char* tok = begin;
  while (tok < end) {
    // Most tokens are plain features; a label never holds a colon, so a
    // token the fast path accepts is a feature wherever it stands.
    long index;
    double value;
    number_parse::PlainDecimal decimal{};
    if (const char* plain = number_parse::plain_feature(tok, &index, &value, &decimal);
        plain != nullptr && sink.plain(index, value, decimal)) {
      in_features = true;
      tok = const_cast<char*>(plain) + 1;
      continue;
    }
    char* tok_end = static_cast<char*>(std::memchr(tok, ' ', end - tok));
    if (tok_end == nullptr) tok_end = end;
    *tok_end = '\0';
    char* colon = static_cast<char*>(std::memchr(tok, ':', tok_end - tok));
    if (tok == tok_end) {
      // an empty token: a blank at the start of the line
    } else if (!in_features && colon == nullptr) {
      sink.label(tok, tok_end);
    } else {
      in_features = true;
      sink.feature(tok, tok_end, colon);
    }
    tok = tok_end + 1;
  }
}

}  // namespace data_format

}  // namespace ostra
