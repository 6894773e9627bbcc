#include "modeltool/tool_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ostra {

const char kToolUsage[] =
    "ostramodel COMMAND ...: inspect, prune or export a trained model\n"
    "\tMODEL is a model directory or a readable text model\n"
    "\tinfo MODEL [--json]             sizes, weights per class and per feature, training options\n"
    "\ttop MODEL CLASS [-n N] [--feature-names FILE]\n"
    "\t                                the N (default 20) strongest positive and negative "
    "features\n"
    "\t                                of the class named CLASS; FILE: line j names feature j\n"
    "\tprune --below T MODEL OUT       a model directory OUT without the weights w of |w| < T\n"
    "\t                                (every bias kept)\n"
    "\texport MODEL OUT                the readable text model, written to OUT\n"
    "\t--version                       the version\n";

namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

int countOption(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < 1 || v > INT_MAX)
    refuse(option + " needs a whole number from 1 to " + std::to_string(INT_MAX) + ", not \"" +
           text + "\"");
  return static_cast<int>(v);
}

double thresholdOption(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < 0)
    refuse(option + " needs a finite number >= 0, not \"" + text + "\"");
  return v;
}

struct Command {
  const char* name;
  ToolCommand command;
  const char* paths;  // the positional arguments, for messages
  size_t count;
};

const Command kCommands[] = {
    {"info", ToolCommand::info, "MODEL", 1},
    {"top", ToolCommand::top, "MODEL CLASS", 2},
    {"prune", ToolCommand::prune, "MODEL OUT", 2},
    {"export", ToolCommand::exportText, "MODEL OUT", 2},
};

}  // namespace

ToolOptions parse_tool_options(int argc, char** argv) {
  ToolOptions o;
  if (argc < 2) return o;
  const std::string name = argv[1];
  if (name == "-h" || name == "--help") {
    o.help = true;
    return o;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  if (command == nullptr) refuse("unknown command \"" + name + "\"");
  o.command = command->command;

  std::vector<std::string> paths;
  bool options_end = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_end || a.size() < 2 || a[0] != '-') {
      paths.push_back(a);
      continue;
    }
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) refuse(a + " needs a value");
      return argv[++i];
    };
    const auto only = [&](ToolCommand c) {
      if (o.command != c) refuse(a + " is not an option of " + name);
    };
    if (a == "--") {
      options_end = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--json") {
      only(ToolCommand::info);
      o.json = true;
    } else if (a == "-n") {
      only(ToolCommand::top);
      o.top_n = countOption(a, value());
    } else if (a == "--feature-names") {
      only(ToolCommand::top);
      o.feature_names = value();
    } else if (a == "--below") {
      only(ToolCommand::prune);
      o.below = thresholdOption(a, value());
    } else {
      refuse("unknown option " + a + " of " + name);
    }
  }
  if (o.help) return o;
  if (paths.size() != command->count)
    refuse(name + " needs " + command->paths + ", " + std::to_string(paths.size()) +
           (paths.size() == 1 ? " argument" : " arguments") + " given");
  o.model = paths[0];
  if (o.command == ToolCommand::top) o.class_name = paths[1];
  if (o.command == ToolCommand::prune || o.command == ToolCommand::exportText) o.out = paths[1];
  if (o.command == ToolCommand::prune && o.below < 0) refuse("prune needs --below T");
  return o;
}

}  // namespace ostra
