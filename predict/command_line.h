// The command-line frame shared by ostrapredict and ostraeval.
#pragma once

#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/guarded_run.h"

namespace ostra {

// Walks argv: a word not starting with '-' (or "-" alone) goes to
// positional; -h or --help stops the walk and returns true; every other
// option is given to handle(arg, value), where value() takes the next
// argument (std::invalid_argument when there is none).
template <class Handle>
bool walk_options(int argc, char** argv, std::vector<std::string>& positional, Handle handle) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return true;
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const std::function<std::string()> value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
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
