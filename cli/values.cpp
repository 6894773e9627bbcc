#include "cli/values.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "data/text_split.h"
#include "io/error.h"
#include "io/machine.h"

namespace ostra::cli {

namespace {

// The text the refusals quote: the value as given, in double quotes.
[[noreturn]] void refuse_value(std::string_view option, std::string_view needs,
                               const std::string& text) {
  refuse(InputErrorKind::usage, "", "{} needs {}, not \"{}\"", option, needs, text);
}

// Whether text, after strtod read up to end, is wholly a decimal number:
// strtod also reads hexadecimal ("0x10" as 16) and the words inf and nan.
bool wholly_decimal(const std::string& text, const char* end) {
  if (text.empty() || end != text.c_str() + text.size()) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == 'x' || c == 'X' || c == 'n' || c == 'N' || c == 'i' || c == 'I';
  });
}

// The text read as a finite decimal number, or false.
bool read_finite(const std::string& text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // ERANGE also marks an underflow, whose result is a usable finite value.
  return wholly_decimal(text, end) && std::isfinite(value);
}

}  // namespace

long long whole_number(std::string_view option, const std::string& text, long long least,
                       long long most) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || v < least ||
      v > most)
    refuse_value(option, fmt::format("a whole number from {} to {}", least, most), text);
  return v;
}

long positive(std::string_view option, const std::string& text, long most) {
  return static_cast<long>(whole_number(option, text, 1, most));
}

int thread_count(std::string_view option, const std::string& text) {
  return static_cast<int>(whole_number(option, text, 1, max_num_thread()));
}

double finite(std::string_view option, const std::string& text) {
  double v = 0;
  if (!read_finite(text, v)) refuse_value(option, "a finite number", text);
  return v;
}

double finite_at_least(std::string_view option, const std::string& text, double least) {
  double v = 0;
  if (!read_finite(text, v) || v < least)
    refuse_value(option, fmt::format("a finite number of at least {}", least), text);
  return v;
}

double finite_above(std::string_view option, const std::string& text, double least) {
  double v = 0;
  // -0 is not above 0.
  if (!read_finite(text, v) || !(v > least))
    refuse_value(option, fmt::format("a finite number above {}", least), text);
  return v;
}

double number_from(std::string_view option, const std::string& text, double least, double most) {
  double v = 0;
  if (!read_finite(text, v) || v < least || v > most)
    refuse_value(option, fmt::format("a number from {} to {}", least, most), text);
  return v;
}

std::vector<int> cut_offs(std::string_view option, const std::string& text) {
  std::vector<int> at;
  for (const std::string& item : split_all(text, ',')) {
    const int a = static_cast<int>(positive(option, item, 1000000));
    // A cut-off given twice is reported once, where it first stands.
    if (std::find(at.begin(), at.end(), a) == at.end()) at.push_back(a);
  }
  return at;
}

size_t choice(std::string_view option, const std::string& text,
              std::initializer_list<const char*> choices) {
  size_t i = 0;
  std::string listed;
  for (const char* c : choices) {
    if (text == c) return i;
    listed += i == 0 ? "" : (i + 1 == choices.size() ? " or " : ", ");
    listed += c;
    ++i;
  }
  refuse_value(option, listed, text);
}

void refuse_usage(const std::string& what) { throw InputError(InputErrorKind::usage, what); }

}  // namespace ostra::cli
