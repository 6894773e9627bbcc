// The command line of ostramodel: a sub-command, its options and its paths.
#pragma once

#include <string>

namespace ostra {

enum class ToolCommand { none, info, top, prune, exportText };

struct ToolOptions {
  ToolCommand command = ToolCommand::none;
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

// Reads argv (argc at least 2, argv[1] the sub-command; options may stand
// before, between or after the paths, "--" ends them). Throws an InputError
// of kind usage with a one-line message for anything wrong, cli::Asked for
// -h/--help or --version anywhere.
ToolOptions parse_tool_options(int argc, char** argv);

}  // namespace ostra
