// The command line of ostramodel: a sub-command, its options and its paths.
#pragma once

#include <string>

namespace ostra {

enum class ToolCommand { none, info, top, prune, exportText };

struct ToolOptions {
  ToolCommand command = ToolCommand::none;
  bool help = false;
  std::string model;  // the model directory or readable text model read
  std::string out;    // prune: the new model directory; export: the text file
  // info
  bool json = false;
  // top
  std::string class_name;
  int top_n = 20;
  std::string feature_names;
  // prune
  double below = -1;  // set by --below, which prune needs
};

// The usage text, one line per sub-command.
extern const char kToolUsage[];

// Reads argv (argv[1] the sub-command; options may stand before, between or
// after the paths, "--" ends them). Throws std::invalid_argument with a
// one-line message for anything wrong; -h/--help anywhere sets help.
ToolOptions parse_tool_options(int argc, char** argv);

}  // namespace ostra
