// The command line of the added programs: one walker, one frame, one form
// for a mistake.
//
// The walker takes "--name value" and "--name=value" (long options only),
// "-n value", flags, and positional arguments before, between and after the
// options; "--" ends the options and "-" alone is positional. -h and --help
// print the usage, --version the version, wherever an option may stand.
// A mistake is one line: "<program>: <what> (<program> --help for help)",
// status 1.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/error.h"
#include "io/guarded_run.h"
#include "io/standard_streams.h"
#include "io/version.h"

namespace ostra::cli {

// One option as the walker met it, given to the program's handler.
class Option {
 public:
  Option(std::string name, std::optional<std::string> attached, int& next, int argc, char** argv)
      : name_(std::move(name)),
        attached_(std::move(attached)),
        next_(next),
        argc_(argc),
        argv_(argv) {}
  // The option as written, without its "=value": "-k", "--top".
  const std::string& name() const { return name_; }
  // Whether it is one of these names ("" matches nothing).
  bool is(std::string_view a, std::string_view b = {}) const {
    return (!a.empty() && name_ == a) || (!b.empty() && name_ == b);
  }
  // Its value: the text after "=", else the next argument; refuses when
  // there is none.
  std::string value();
  // The value of an option whose value may be left out, where it must then
  // be a number: the text after "=", else the next argument when it is
  // decimal digits alone; nullopt otherwise.
  std::optional<std::string> optional_number();
  // Whether value() was asked for, so that "--flag=x" can be refused.
  bool value_taken() const { return taken_; }
  bool has_attached_value() const { return attached_.has_value(); }

 private:
  std::string name_;
  std::optional<std::string> attached_;
  int& next_;
  int argc_;
  char** argv_;
  bool taken_ = false;
};

// Thrown by walk() for -h/--help and --version; the frame answers it.
struct Asked {
  bool version;
};

// Walks argv[first..]. Positional arguments are returned in order; each
// option goes to handle, which returns false for one it does not know
// ("unknown option X"). Throws Asked for help or the version, an InputError
// of kind usage for a mistake.
std::vector<std::string> walk(int argc, char** argv, const std::function<bool(Option&)>& handle,
                              int first = 1);

// Refuses unless exactly count positional arguments were given; names says
// what they are ("a data file and a model").
void expect_positional(const std::vector<std::string>& positional, size_t count, const char* names);

// The one line of a command-line mistake.
std::string mistake_line(std::string_view program, std::string_view what);

// A program's name and its usage text (printed to standard error for -h
// and --help, and for no argument unless it runs bare, with status 0).
struct Program {
  const char* name;
  const char* usage;
  bool runs_bare = false;  // no argument: a run with the defaults
};

// Every added program's frame: parse(argc, argv) gives the options, run
// (returning nothing, or the exit status) does the work inside guarded_run (one line and status 1
// for any failure; "out of memory while <stage>" for an allocation failure, as every program says
// it).
template <class Parse, class Run>
int run_program(const Program& program, int argc, char** argv, Parse parse, Run run,
                const char* const& stage) {
  hold_closed_standard_streams();
  if (argc <= 1 && !program.runs_bare) {
    std::cerr << program.usage << std::flush;
    return 0;
  }
  std::optional<decltype(parse(argc, argv))> options;
  try {
    options.emplace(parse(argc, argv));
  } catch (const Asked& asked) {
    if (asked.version)
      print_version(program.name);
    else
      std::cerr << program.usage << std::flush;
    return 0;
  } catch (const InputError& e) {
    // A file the parser read (none does yet) names itself.
    std::cerr << (e.kind == InputErrorKind::usage ? mistake_line(program.name, e.what()) : e.what())
              << std::endl;
    return 1;
  }
  // A mistake found only in the run (a value read late) keeps the form.
  return guarded_run("", stage, [&] {
    try {
      return run(*options);
    } catch (const InputError& e) {
      if (e.kind != InputErrorKind::usage) throw;
      throw InputError(e.kind, mistake_line(program.name, e.what()));
    }
  });
}

// The arguments of a program that takes positional values only, each with a
// default when left out (the benchmarks), read by the shared value parsers
// and named in their messages.
class Positional {
 public:
  // Refuses options and more than most arguments.
  Positional(int argc, char** argv, size_t most);
  bool given(size_t i) const { return i < args_.size(); }
  std::string text(size_t i, const std::string& fallback) const;
  long long whole(size_t i, std::string_view name, long long fallback, long long least,
                  long long most) const;
  double number(size_t i, std::string_view name, double fallback, double least, double most) const;
  int threads(size_t i, std::string_view name, int fallback) const;

 private:
  std::vector<std::string> args_;
};

// The frame of a program whose arguments are all positional, at most most
// of them (the benchmarks): run(const Positional&) in run_program's frame.
template <class Run>
int run_positional(const Program& program, size_t most, int argc, char** argv, Run run) {
  const char* stage = "running";
  return run_program(
      program, argc, argv, [most](int argc, char** argv) { return Positional(argc, argv, most); },
      run, stage);
}

}  // namespace ostra::cli
