// The data format is read with the reader's tokeniser (data_format.h):
// every feature token must be exactly index:value with a finite value, so
// damaged input is refused rather than read as zeros.
#include "input/instance_reader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data/data_format.h"
#include "io/error.h"
#include "data/number_parse.h"
#include "data/xc_header.h"

namespace ostra {

namespace {

using data_format::all_digits;
using data_format::read_index;

// The largest index our data format can hold (one more must be an int).
constexpr long kMaxFeature = INT_MAX - 1;

}  // namespace

// A label file decides the form: with one the input is read as xc whatever input.form says. In
// text form no header is read and N_, D_ and L_ stay -1, which next takes to mean that there is no
// line count to check.
InstanceReader::InstanceReader(const InputSpec& input)
    : form_(input.form), input_(open_input_file(input.path)) {
  if (!input.labels_path.empty()) {
    form_ = InputForm::Xc;
    labels_.emplace(open_input_file(input.labels_path));
    long features_header[2];
    long labels_header[2];
    header(input_, 2, features_header);
    header(*labels_, 2, labels_header);
    N_ = features_header[0];
    D_ = features_header[1];
    L_ = labels_header[1];
    // next pairs the two files line by line, so unequal counts are refused before an instance is
    // read.
    if (labels_header[0] != N_)
      refuse_line(*labels_, "label file has N={} instances, feature file {} has N={}",
                  labels_header[0], input.path, N_);
  } else if (form_ == InputForm::Xc) {
    long values[3];
    header(input_, 3, values);
    N_ = values[0];
    D_ = values[1];
    L_ = values[2];
  }
  // A 0-based index below D is stored one higher, so it is at most D. This bound keeps the stored
  // index, and one more than it, within an int; the text form passes with D_ = -1.
  if (D_ > kMaxFeature) refuse_line(input_, "D={} is too large (at most {})", D_, kMaxFeature);
}

void InstanceReader::header(LineSource& source, int count, long* values) {
  const std::string expected =
      fmt::format("{} ({} non-negative integers)", count == 2 ? "\"N D\"" : "\"N D L\"", count);
  char* begin;
  char* end;
  if (!next_line(source, &begin, &end))
    refuse(InputErrorKind::content, source.path() + ":1", "empty file, expected a header {}",
           expected);
  int found = 0;
  char* p = begin;
  for (;;) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    char* token = p;
    while (p != end && *p != ' ' && *p != '\t') ++p;
    // The count is tested first, so that a word too many is refused before it is written past the
    // end of values: with count 2, the third word of "5 10 3" arrives at found = 2.
    if (found == count || !read_index(token, p, &values[found]))
      refuse_line(source, "header should be {}, found '{}'", expected,
                  std::string_view(begin, end - begin));
    ++found;
  }
  if (found != count)
    refuse_line(source, "header should be {}, found '{}'", expected,
                std::string_view(begin, end - begin));
}

void InstanceReader::append_label_index(const char* begin, const char* end,
                                        const LineSource& source, InputInstance& instance) {
  long label;
  if (!read_index(begin, end, &label)) {
    const std::string text(begin, end);
    if (text.empty()) refuse_line(source, "empty label index");
    if (text[0] == '-') refuse_line(source, "negative label index '{}'", text);
    refuse_line(source, "label index '{}' is not a non-negative integer", text);
  }
  if (label >= L_) refuse_line(source, "label index {} is not below the header's L={}", label, L_);
  if (!instance.labels.empty()) instance.labels += ',';
  // Written from the parsed number, not copied from the token, so that an index has one spelling
  // as a class name. A 64-bit long needs at most 19 digits.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, label);
  instance.labels.append(digits, result.ptr);
}

void InstanceReader::feature_token(char* tok, char* tok_end, char* colon, InputInstance& instance) {
  using data_format::TokenFault;
  const bool zero_based = form_ == InputForm::Xc;
  long index = 0;
  double value = 0;
  // Built only for a message: most tokens of a converted file (shortest
  // doubles) come here, and are read without it.
  const auto text = [tok, tok_end] { return std::string(tok, tok_end); };
  switch (data_format::parse_feature(tok, tok_end, colon, &index, &value)) {
    case TokenFault::none:
      break;
    case TokenFault::no_colon:
      refuse_line(input_, "feature token '{}' is not index:value", text());
    case TokenFault::negative_index:
      refuse_line(input_, "negative feature index in '{}'", text());
    case TokenFault::bad_index:
    case TokenFault::large_index:
      refuse_line(input_, "feature token '{}' is not index:value (index not an integer)", text());
    case TokenFault::not_finite:
      refuse_line(input_, "feature value in '{}' is not finite", text());
    default:
      refuse_line(input_, "feature token '{}' is not index:value (value not a number)", text());
  }
  // Both forms end on indices from 1. With D = 5, xc index 4 is stored as 5, while 5 is refused;
  // the test comes before the increment, as D bounds the index as written.
  if (zero_based) {
    if (index >= D_)
      refuse_line(input_, "feature index {} is not below the header's D={}", index, D_);
    ++index;
  } else {
    if (index < 1)
      refuse_line(input_,
                  "feature index 0 in '{}': indices start at 1 (for 0-based files use --from xc)",
                  text());
    if (index > kMaxFeature)
      refuse_line(input_, "feature index {} is too large (at most {})", index, kMaxFeature);
  }
  instance.features.emplace_back(static_cast<int>(index), value);
  // Keeps decimals in step with features, one entry each.
  instance.decimals.push_back({0, -1, false});
}

// Labels: tokens before the first one with a colon. In the text form every
// such token is a comma-separated list of names; in the xc form there is at
// most one, a list of indices.
void InstanceReader::parse_text(char* begin, char* end, InputInstance& instance) {
  struct Sink {
    InstanceReader& reader;
    InputInstance& instance;
    const bool zero_based;
    bool had_labels = false;

    // The common token: digits, colon, a plain decimal number.
    bool plain(long index, double value, const number_parse::PlainDecimal& decimal) {
      // Declines an index below 1 in text form, or not below D in xc form, before anything is
      // appended; feature_token makes the same tests and has the messages for them. zero_based,
      // added as 0 or 1, does the shift to indices from 1.
      if (zero_based ? index >= reader.D_ : index < 1) return false;
      instance.features.emplace_back(static_cast<int>(index + zero_based), value);
      instance.decimals.push_back(decimal);
      return true;
    }
    void feature(char* tok, char* tok_end, char* colon) {
      reader.feature_token(tok, tok_end, colon, instance);
    }
    void label(char* tok, char* tok_end) {
      const LineSource& input = reader.input_;
      // The text form takes several lists and joins them: "a,b c" becomes "a,b,c".
      if (zero_based && had_labels)
        refuse_line(input,
                    "second label list '{}' (labels are one comma-separated list before the "
                    "features)",
                    std::string_view(tok, tok_end - tok));
      had_labels = true;
      data_format::for_each_piece(tok, tok_end, [&](char* piece, char* comma) {
        if (zero_based) {
          // "3," and ",3" and "3,,4" are damaged lists, not empty labels.
          reader.append_label_index(piece, comma, input, instance);
          // In "3," the piece "3" ends at a comma that is the token's last character, the case
          // caught here; an empty piece, as in "3,,4", is refused by append_label_index.
          if (comma + 1 == tok_end)
            refuse_line(input, "label list '{}' ends with a comma",
                        std::string_view(tok, tok_end - tok));
        } else if (comma != piece) {
          if (const char c = data_format::model_breaking_space(piece, comma); c != 0)
            refuse_line(input, "label name '{}' holds {}", std::string_view(piece, comma - piece),
                        data_format::describe_space(c));
          if (!instance.labels.empty()) instance.labels += ',';
          instance.labels.append(piece, comma);
        }
      });
    }
  };
  Sink sink{*this, instance, form_ == InputForm::Xc};
  data_format::for_each_token(begin, end, labels_.has_value(), sink);
}

// Adds the label indices of one line of the label file. The text after a token's first colon is
// never looked at, so "7:0" and "7:x" both give label 7; an empty line gives an instance without
// labels.
void InstanceReader::parse_label_line(char* begin, char* end, InputInstance& instance) {
  LineSource& source = *labels_;
  for (char* tok = begin; tok < end;) {
    while (tok < end && (*tok == ' ' || *tok == '\t')) ++tok;
    if (tok == end) break;
    char* tok_end = tok;
    while (tok_end < end && *tok_end != ' ' && *tok_end != '\t') ++tok_end;
    char* colon = static_cast<char*>(std::memchr(tok, ':', tok_end - tok));
    if (colon == nullptr)
      refuse_line(source, "label token '{}' is not index:value",
                  std::string_view(tok, tok_end - tok));
    append_label_index(tok, colon, source, instance);
    tok = tok_end;
  }
}

// Takes one line of the input and, with a label file, the line at the same position there. A
// caller that passes the same instance again reuses its memory.
bool InstanceReader::next(InputInstance& instance) {
  instance.labels.clear();
  instance.features.clear();
  instance.decimals.clear();
  char* begin;
  char* end;
  // Until N instances are read, a blank line is an instance of its own, without labels or
  // features; in text form, with N_ = -1, that holds to the end of the file.
  bool more = next_line(input_, &begin, &end);
  // Blank lines after the last instance carry nothing; they are allowed.
  while (more && N_ >= 0 && read_ == N_ && begin == end) more = next_line(input_, &begin, &end);
  if (!more) {
    if (N_ >= 0 && read_ < N_)
      refuse(InputErrorKind::content, place_of(input_, 1),
             "file ends after {} instance lines, the header says N={}", read_, N_);
    bool extra = labels_ && next_line(*labels_, &begin, &end);
    while (extra && begin == end) extra = next_line(*labels_, &begin, &end);
    if (extra) refuse_line(*labels_, "more instance lines than the header's N={}", N_);
    return false;
  }
  if (N_ >= 0 && read_ == N_) refuse_line(input_, "more instance lines than the header's N={}", N_);
  // A token is ended by a NUL at tok_end, so one inside the line could pass for an end; it is
  // looked for before any parsing.
  if (std::memchr(begin, '\0', end - begin) != nullptr)
    refuse_line(input_, "line holds a NUL byte");
  // Looks at the line as written, before normalise changes it in place.
  if (form_ == InputForm::Text && input_.line() == 1)
    header_like_ = looks_like_xc_header(begin, end);
  parse_text(begin, data_format::normalise(begin, end), instance);
  if (labels_) {
    // begin and end can be reused, as parse_text has copied what it needs into instance. read_ is
    // not yet raised, so the message counts the label lines that were there.
    if (!next_line(*labels_, &begin, &end))
      refuse(InputErrorKind::content, place_of(*labels_, 1),
             "file ends after {} instance lines, the header says N={}", read_, N_);
    parse_label_line(begin, end, instance);
  }
  ++read_;
  return true;
}

}  // namespace ostra
