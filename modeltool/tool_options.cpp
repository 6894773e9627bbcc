/*
 * Turns the command line into a ToolOptions, or leaves by an exception. The first word selects a
 * row of the command table; the walk over the remaining arguments then sets options and collects
 * paths, whose number must match that row. Only after this count check are the paths assigned by
 * position, and the one required option is tested last.
 */
#include "modeltool/tool_options.h"

#include <climits>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"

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

// One row per sub-command; count must agree with the words in paths, since the first is enforced
// and the second is what the message shows.
struct Command {
  const char* name;
  ToolCommand command;
  const char* paths;  // the positional arguments, for messages
  size_t count;
};

// A new command needs a row here, a ToolCommand value and a case in the switch that runs it.
const Command kCommands[] = {
    {"info", ToolCommand::info, "MODEL", 1},
    {"top", ToolCommand::top, "MODEL CLASS", 2},
    {"prune", ToolCommand::prune, "MODEL OUT", 2},
    {"export", ToolCommand::exportText, "MODEL OUT", 2},
};

}  // namespace

ToolOptions parse_tool_options(int argc, char** argv) {
  ToolOptions o;
  const std::string name = argv[1];
  // Tested before the table lookup, which would refuse these words as unknown commands.
  if (name == "-h" || name == "--help") throw cli::Asked{false};
  if (name == "--version") throw cli::Asked{true};
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  if (command == nullptr) cli::refuse_usage("unknown command \"" + name + "\"");
  o.command = command->command;

  // Called before the option's value is read, so "info MODEL -n x" is refused for -n itself, not
  // for the bad number.
  const auto only = [&](const cli::Option& option, ToolCommand c) {
    if (o.command != c) cli::refuse_usage(option.name() + " is not an option of " + name);
  };
  const std::vector<std::string> paths = cli::walk(
      argc, argv,
      [&](cli::Option& option) {
        if (option.is("--json")) {
          only(option, ToolCommand::info);
          o.json = true;
        } else if (option.is("-n")) {
          only(option, ToolCommand::top);
          // The upper bound INT_MAX keeps the cast to int from losing anything.
          o.top_n = static_cast<int>(cli::positive(option.name(), option.value(), INT_MAX));
        } else if (option.is("--feature-names")) {
          only(option, ToolCommand::top);
          o.feature_names = option.value();
        } else if (option.is("--below")) {
          only(option, ToolCommand::prune);
          // The lower bound 0 keeps a given threshold apart from the default -1, which means that
          // none was given.
          o.below = cli::finite_at_least(option.name(), option.value(), 0);
        } else {
          cli::refuse_usage("unknown option " + option.name() + " of " + name);
        }
        return true;
      },
      2);
  // "top MODEL" alone gives "top needs MODEL CLASS, 1 argument given".
  if (paths.size() != command->count)
    cli::refuse_usage(name + " needs " + command->paths + ", " + std::to_string(paths.size()) +
                      (paths.size() == 1 ? " argument" : " arguments") + " given");
  o.model = paths[0];
  // paths[1] exists here and on the next line because the count check demands two paths for these
  // commands.
  if (o.command == ToolCommand::top) o.class_name = paths[1];
  if (o.command == ToolCommand::prune || o.command == ToolCommand::exportText) o.out = paths[1];
  // Still negative means --below never came; an explicit 0 passes.
  if (o.command == ToolCommand::prune && o.below < 0) cli::refuse_usage("prune needs --below T");
  return o;
}

}  // namespace ostra
