// The command-line frame shared by ostrapredict and ostraeval.
#pragma once

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/guarded_run.h"

namespace ostra {

// The value of the option being read: the next argument of argv.
class OptionValue {
 public:
  OptionValue(int argc, char** argv, int& i, const std::string& option)
      : argc_(argc), argv_(argv), i_(i), option_(option) {}
  // Takes the next argument; std::invalid_argument when there is none.
  std::string operator()() const {
    if (i_ + 1 >= argc_) throw std::invalid_argument(option_ + " needs a value");
    return argv_[++i_];
  }
  // Whether the next argument is decimal digits alone: the value of an
  // option whose value may be left out.
  bool next_is_number() const {
    if (i_ + 1 >= argc_ || *argv_[i_ + 1] == '\0') return false;
    for (const char* c = argv_[i_ + 1]; *c != '\0'; ++c)
      if (*c < '0' || *c > '9') return false;
    return true;
  }

 private:
  int argc_;
  char** argv_;
  int& i_;
  const std::string& option_;
};

// Walks argv: a word not starting with '-' (or "-" alone) goes to
// positional; -h or --help stops the walk and returns true; every other
// option is given to handle(arg, value), where value is its OptionValue.
template <class Handle>
bool walk_options(int argc, char** argv, std::vector<std::string>& positional, Handle handle) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return true;
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const OptionValue value(argc, argv, i, arg);
    handle(arg, value);
  }
  return false;
}

// A program's run: the usage for no argument and for help, a bad option as
// "name: what (name -h for help)", then run(options); any failure is one
// line and status 1, an allocation failure "out of memory while <stage>".
template <class Parse, class Run>
int run_program(const char* name, const char* usage, int argc, char** argv, Parse parse, Run run,
                const char* const& stage) {
  if (argc <= 1) {
    std::cerr << usage;
    return 0;
  }
  decltype(parse(argc, argv)) options;
  try {
    options = parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << name << ": " << e.what() << " (" << name << " -h for help)" << std::endl;
    return 1;
  }
  if (options.help) {
    std::cerr << usage;
    return 0;
  }
  return guarded_run("", stage, [&] { run(options); });
}

}  // namespace ostra
