/*
 * Splits argv into options and positional arguments, and refuses mistakes as usage errors. walk
 * wraps each option in an Option and passes it to the caller's handler. The Option holds a
 * reference to walk's loop index and advances it when it consumes the next argument, so that
 * argument is not walked again. Positional reuses walk with a handler that knows no option, then
 * converts arguments by index, falling back where one was left out.
 */
#include "cli/command_line.h"

#include <fmt/format.h>

#include "cli/values.h"

namespace ostra::cli {

// Without an attached value, each call consumes another argument, so a handler should call this
// once per option. The next argument is taken whatever it looks like, even "-5" or "--".
std::string Option::value() {
  taken_ = true;
  if (attached_) return *attached_;
  if (next_ + 1 >= argc_) refuse(InputErrorKind::usage, "", "{} needs a value", name_);
  return argv_[++next_];
}

std::optional<std::string> Option::optional_number() {
  if (attached_) return value();
  // The empty string is ruled out here because the digit loop below would let it pass.
  if (next_ + 1 >= argc_ || *argv_[next_ + 1] == '\0') return std::nullopt;
  for (const char* c = argv_[next_ + 1]; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return std::nullopt;
  return value();
}

std::vector<std::string> walk(int argc, char** argv, const std::function<bool(Option&)>& handle,
                              int first) {
  std::vector<std::string> positional;
  bool options_end = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(std::move(arg));
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") throw Asked{false};
    if (arg == "--version") throw Asked{true};
    std::optional<std::string> attached;
    // Only the first "=" of a long option splits: "--a=b=c" gives "--a" and "b=c", while "-k=5"
    // stays whole as a name.
    if (const size_t eq = arg.find('='); arg[1] == '-' && eq != std::string::npos) {
      attached = arg.substr(eq + 1);
      arg.resize(eq);
    }
    Option option(arg, std::move(attached), i, argc, argv);
    if (!handle(option)) refuse(InputErrorKind::usage, "", "unknown option {}", arg);
    // This can only be tested after the handler has run, since asking for the value is what sets
    // the flag.
    if (option.has_attached_value() && !option.value_taken())
      refuse(InputErrorKind::usage, "", "{} takes no value", arg);
  }
  return positional;
}

void expect_positional(const std::vector<std::string>& positional, size_t count,
                       const char* names) {
  if (positional.size() != count)
    refuse(InputErrorKind::usage, "", "expected {}, found {} argument{}", names, positional.size(),
           positional.size() == 1 ? "" : "s");
}

// A negative number is refused as an unknown option unless "--" comes before it.
Positional::Positional(int argc, char** argv, size_t most)
    : args_(walk(argc, argv, [](Option&) { return false; })) {
  if (args_.size() > most)
    refuse(InputErrorKind::usage, "", "at most {} arguments, found {}", most, args_.size());
}

std::string Positional::text(size_t i, const std::string& fallback) const {
  return given(i) ? args_[i] : fallback;
}

long long Positional::whole(size_t i, std::string_view name, long long fallback, long long least,
                            long long most) const {
  return given(i) ? whole_number(name, args_[i], least, most) : fallback;
}

double Positional::number(size_t i, std::string_view name, double fallback, double least,
                          double most) const {
  return given(i) ? number_from(name, args_[i], least, most) : fallback;
}

int Positional::threads(size_t i, std::string_view name, int fallback) const {
  return given(i) ? thread_count(name, args_[i]) : fallback;
}

std::string mistake_line(std::string_view program, std::string_view what) {
  return fmt::format("{}: {} ({} --help for help)", program, what, program);
}

}  // namespace ostra::cli
