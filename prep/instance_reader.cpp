// Tokenisation follows the data reader: a run of blanks counts as one, a
// blank after a comma is dropped, tokens before the first one holding a
// colon are labels. Unlike the reader, every feature token must be exactly
// index:value with a finite value, so damaged input is refused rather than
// read as zeros.
#include "instance_reader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "input_error.h"
#include "number_parse.h"
#include "xc_header.h"

namespace ostra {

namespace {

// Drops a blank that follows a blank or a comma; returns the new end. Most
// lines need no change: a branch-free count (which the compiler vectorises)
// tells whether this one does.
char* normalise(char* begin, char* end) {
  // The count starts at the second byte, since a blank at the very start has no byte before it.
  // Such a blank stays in the line and reaches parse_text as an empty token.
  const unsigned char* u = reinterpret_cast<const unsigned char*>(begin);
  const size_t n = static_cast<size_t>(end - begin);
  unsigned drops = 0;
  for (size_t i = 1; i < n; ++i)
    drops |= static_cast<unsigned>(u[i] == ' ') &
             (static_cast<unsigned>(u[i - 1] == ' ') | static_cast<unsigned>(u[i - 1] == ','));
  if (drops == 0) return end;
  // Compaction is in place: out never gets ahead of p, so no unread byte is overwritten. The test
  // looks at the last byte kept, not the last one read, so a whole run goes: in "a,  b" both
  // blanks follow the kept comma and the result is "a,b".
  char* out = begin;
  for (char* p = begin; p != end; ++p) {
    if (*p == ' ' && out != begin && (out[-1] == ' ' || out[-1] == ',')) continue;
    *out++ = *p;
  }
  *out = '\0';
  return out;
}

// An empty range is refused, so a missing index as in ":5" is not taken for a number.
bool all_digits(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* p = begin; p != end; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// A non-negative decimal integer filling [begin, end) that fits a long.
bool read_index(const char* begin, const char* end, long* value) {
  // from_chars would accept a leading minus sign; testing for digits first keeps it out. A number
  // too large for a long then fails through ec.
  if (!all_digits(begin, end)) return false;
  const auto [ptr, ec] = std::from_chars(begin, end, *value);
  return ec == std::errc() && ptr == end;
}

// Being noreturn, it lets callers carry on after a failed check without a return of their own.
[[noreturn]] void fail(const LineSource& source, const std::string& what) {
  throw InputError(InputErrorKind::content, source.where(what));
}

// The largest index our data format can hold (one more must be an int).
constexpr long kMaxFeature = INT_MAX - 1;

}  // namespace

InstanceReader::InstanceReader(const PrepOptions& options)
    : form_(options.from), input_(options.input_path) {
  // With a separate label file both files are read as the xc form, whatever options.from says.
  // Each has a header of two numbers: N and D for the features, N and L for the labels. The two N
  // must agree, because next() pairs the files line by line.
  if (!options.labels_path.empty()) {
    form_ = InputForm::Xc;
    labels_.emplace(options.labels_path);
    long features_header[2];
    long labels_header[2];
    header(input_, 2, features_header);
    header(*labels_, 2, labels_header);
    N_ = features_header[0];
    D_ = features_header[1];
    L_ = labels_header[1];
    if (labels_header[0] != N_)
      fail(*labels_, "label file has N=" + std::to_string(labels_header[0]) +
                         " instances, feature file " + options.input_path + " has N=" +
                         std::to_string(N_));
  } else if (form_ == InputForm::Xc) {
    long values[3];
    header(input_, 3, values);
    N_ = values[0];
    D_ = values[1];
    L_ = values[2];
  }
  // Xc indices are stored one higher than written, so the largest stored index is D itself.
  // Bounding D here lets the later casts of xc indices to int go without a check.
  if (D_ > kMaxFeature)
    fail(input_, "D=" + std::to_string(D_) + " is too large (at most " +
                     std::to_string(kMaxFeature) + ")");
}

void InstanceReader::header(LineSource& source, int count, long* values) {
  const std::string expected = std::string(count == 2 ? "\"N D\"" : "\"N D L\"") + " (" +
                               std::to_string(count) + " non-negative integers)";
  char* begin;
  char* end;
  if (!source.next(&begin, &end))
    throw InputError(InputErrorKind::content,
                     source.path() + ":1: empty file, expected a header " + expected);
  int found = 0;
  char* p = begin;
  for (;;) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    char* token = p;
    while (p != end && *p != ' ' && *p != '\t') ++p;
    // The count is tested first: with a token too many, values[found] would lie past the caller's
    // array.
    if (found == count || !read_index(token, p, &values[found]))
      fail(source, "header should be " + expected + ", found '" + std::string(begin, end) + "'");
    ++found;
  }
  if (found != count)
    fail(source, "header should be " + expected + ", found '" + std::string(begin, end) + "'");
}

// The file to blame is passed in, since the indices come from the feature file in the one-file
// form and from the label file in the two-file form.
void InstanceReader::append_label_index(const char* begin, const char* end,
                                        const LineSource& where, PrepInstance& instance) {
  long label;
  if (!read_index(begin, end, &label)) {
    const std::string text(begin, end);
    fail(where, (text.empty() ? std::string("empty label index")
                 : text[0] == '-' ? "negative label index '" + text + "'"
                                  : "label index '" + text + "' is not a non-negative integer"));
  }
  if (label >= L_)
    fail(where, "label index " + std::to_string(label) + " is not below the header's L=" +
                    std::to_string(L_));
  // The label is written anew from its number rather than copied, so "007" and "7" give the same
  // name "7". The 24 bytes hold any 64-bit long.
  if (!instance.labels.empty()) instance.labels += ',';
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, label);
  instance.labels.append(digits, result.ptr);
}

// Takes the tokens parse_text's quick path declined, and either stores the feature or throws with
// the exact reason. The byte at tok_end must be NUL, because strtod looks for the end of the
// number by itself.
void InstanceReader::feature_token(char* tok, char* tok_end, PrepInstance& instance) {
  const bool zero_based = form_ == InputForm::Xc;
  long index;
  double value;
  char* colon = static_cast<char*>(std::memchr(tok, ':', tok_end - tok));
  if (colon == nullptr)
    fail(input_, "feature token '" + std::string(tok, tok_end) + "' is not index:value");
  if (!read_index(tok, colon, &index)) {
    const std::string text(tok, tok_end);
    fail(input_, (tok != colon && *tok == '-' && all_digits(tok + 1, colon)
                      ? "negative feature index in '" + text + "'"
                      : "feature token '" + text + "' is not index:value (index not an integer)"));
  }
  char* value_end = nullptr;
  value = std::strtod(colon + 1, &value_end);
  // The first test catches a missing value, as in "3:", the second anything left after the number,
  // as in "3:1x".
  if (value_end == colon + 1 || value_end != tok_end)
    fail(input_, "feature token '" + std::string(tok, tok_end) +
                     "' is not index:value (value not a number)");
  // strtod also accepts "inf" and "nan", and turns an overflow such as 1e999 into infinity.
  if (!std::isfinite(value))
    fail(input_, "feature value in '" + std::string(tok, tok_end) + "' is not finite");
  if (zero_based) {
    if (index >= D_)
      fail(input_, "feature index " + std::to_string(index) + " is not below the header's D=" +
                       std::to_string(D_));
    // Xc indices start at 0 and the stored ones at 1, which leaves 0 free for the bias entry. With
    // D=5, index 4 is stored as 5.
    ++index;
  } else {
    if (index < 1)
      fail(input_, "feature index 0 in '" + std::string(tok, tok_end) +
                       "': indices start at 1 (for 0-based files use --from xc)");
    if (index > kMaxFeature)
      fail(input_, "feature index " + std::to_string(index) + " is too large (at most " +
                       std::to_string(kMaxFeature) + ")");
  }
  instance.features.emplace_back(static_cast<int>(index), value);
  // A placeholder, so that decimals keeps one entry for each feature, at the same position.
  instance.decimals.push_back({0, -1, false});
}

// Labels: tokens before the first one with a colon. In the text form every
// such token is a comma-separated list of names; in the xc form there is at
// most one, a list of indices.
void InstanceReader::parse_text(char* begin, char* end, PrepInstance& instance) {
  const bool zero_based = form_ == InputForm::Xc;
  // When labels have their own file, the line holds features only: starting in this state sends a
  // token without a colon to feature_token, which refuses it.
  bool in_features = labels_.has_value();
  bool had_labels = false;
  char* tok = begin;
  while (tok < end) {
    // The common token: digits, colon, a plain decimal number.
    long index;
    double value;
    number_parse::PlainDecimal decimal{};
    // An index out of range is not reported here but falls through to feature_token, which words
    // the error.
    if (const char* plain = number_parse::plain_feature(tok, &index, &value, &decimal);
        plain != nullptr && (zero_based ? index < D_ : index >= 1)) {
      in_features = true;
      instance.features.emplace_back(static_cast<int>(index + zero_based), value);
      instance.decimals.push_back(decimal);
      tok = const_cast<char*>(plain) + 1;
      continue;
    }
    char* tok_end = static_cast<char*>(std::memchr(tok, ' ', end - tok));
    // The last token ends at the end of the line, so the NUL goes to *end, which must be writable.
    if (tok_end == nullptr) tok_end = end;
    *tok_end = '\0';
    const bool has_colon = std::memchr(tok, ':', tok_end - tok) != nullptr;
    if (tok == tok_end) {
      // an empty token: a blank at the start of the line
    } else if (!in_features && !has_colon) {
      // A blank after a comma is already gone, so "1, 2 4:5" is one list, while in "1 2 4:5" the
      // "2" starts a second one and is refused.
      if (zero_based && had_labels)
        fail(input_, "second label list '" + std::string(tok, tok_end) +
                         "' (labels are one comma-separated list before the features)");
      had_labels = true;
      for (char* piece = tok; piece < tok_end;) {
        char* comma = static_cast<char*>(std::memchr(piece, ',', tok_end - piece));
        if (comma == nullptr) comma = tok_end;
        if (zero_based) {
          // "3," and ",3" and "3,,4" are damaged lists, not empty labels.
          append_label_index(piece, comma, input_, instance);
          // Without this test a trailing comma would pass unseen: piece would become tok_end and
          // the loop would stop before the empty piece.
          if (comma + 1 == tok_end) fail(input_, "label list '" + std::string(tok, tok_end) +
                                                     "' ends with a comma");
        } else if (comma != piece) {
          // The model files separate names by white space: a name holding
          // any other than a blank could be written but not read back.
          for (const char* c = piece; c != comma; ++c)
            if (*c == '\t' || *c == '\r' || *c == '\v' || *c == '\f')
              fail(input_, "label name '" + std::string(piece, comma) + "' holds " +
                               (*c == '\t'   ? "a tab (\\t)"
                                : *c == '\r' ? "a carriage return (\\r)"
                                : *c == '\v' ? "a vertical tab (\\v)"
                                              : "a form feed (\\f)"));
          // Empty names are dropped in the text form, and names from several tokens are joined by
          // commas: "a,,b c" gives "a,b,c".
          if (!instance.labels.empty()) instance.labels += ',';
          instance.labels.append(piece, comma);
        }
        piece = comma + 1;
      }
    } else {
      // From here on a token without a colon is an error, not a label.
      in_features = true;
      feature_token(tok, tok_end, instance);
    }
    tok = tok_end + 1;
  }
}

// Each token is index:value, but only the index is used: "7:0" gives label 7 just as "7:1" does.
// The line has not been through normalise, so runs of blanks and tabs are skipped here.
void InstanceReader::parse_label_line(char* begin, char* end, PrepInstance& instance) {
  LineSource& source = *labels_;
  for (char* tok = begin; tok < end;) {
    while (tok < end && (*tok == ' ' || *tok == '\t')) ++tok;
    if (tok == end) break;
    char* tok_end = tok;
    while (tok_end < end && *tok_end != ' ' && *tok_end != '\t') ++tok_end;
    char* colon = static_cast<char*>(std::memchr(tok, ':', tok_end - tok));
    if (colon == nullptr)
      fail(source, "label token '" + std::string(tok, tok_end) + "' is not index:value");
    append_label_index(tok, colon, source, instance);
    tok = tok_end;
  }
}

// Reads one instance, from one line of the input and, with a label file, one line of that too. The
// instance is cleared first, so a caller can pass the same one each time.
bool InstanceReader::next(PrepInstance& instance) {
  instance.labels.clear();
  instance.features.clear();
  instance.decimals.clear();
  char* begin;
  char* end;
  bool more = input_.next(&begin, &end);
  // Blank lines after the last instance carry nothing; they are allowed.
  while (more && N_ >= 0 && read_ == N_ && begin == end) more = input_.next(&begin, &end);
  if (!more) {
    if (N_ >= 0 && read_ < N_)
      throw InputError(InputErrorKind::content,
                       input_.path() + ":" + std::to_string(input_.line() + 1) +
                           ": file ends after " + std::to_string(read_) +
                           " instance lines, the header says N=" + std::to_string(N_));
    // The label file must end along with the feature file, blank lines at its end aside.
    bool extra = labels_ && labels_->next(&begin, &end);
    while (extra && begin == end) extra = labels_->next(&begin, &end);
    if (extra)
      fail(*labels_, "more instance lines than the header's N=" + std::to_string(N_));
    return false;
  }
  if (N_ >= 0 && read_ == N_)
    fail(input_, "more instance lines than the header's N=" + std::to_string(N_));
  // This must come before parse_text, which writes NULs of its own into the line as token ends.
  if (std::memchr(begin, '\0', end - begin) != nullptr) fail(input_, "line holds a NUL byte");
  // The first line is examined before normalise and parse_text change it in place.
  if (form_ == InputForm::Text && input_.line() == 1) header_like_ = looks_like_xc_header(begin, end);
  parse_text(begin, normalise(begin, end), instance);
  if (labels_) {
    // A blank label line counts as an instance without labels; only a missing one is an error.
    if (!labels_->next(&begin, &end))
      throw InputError(InputErrorKind::content,
                       labels_->path() + ":" + std::to_string(labels_->line() + 1) +
                           ": file ends after " + std::to_string(read_) +
                           " instance lines, the header says N=" + std::to_string(N_));
    parse_label_line(begin, end, instance);
  }
  // Counted only once both lines are parsed, so the messages above give the number of complete
  // instances.
  ++read_;
  return true;
}

}  // namespace ostra
