/*
 * Runs one sub-command on one model: the output path is checked against the input, the model is
 * loaded, and the chosen command prints its figures or writes a new model. The check comes before
 * the load, so a refused output costs no reading and leaves the input untouched. Commands share
 * nothing but the parsed options and the loaded model, which they take as const. Standard output
 * is tested once at the end, for whichever command ran.
 */
#include "modeltool/model_tool.h"

#include <charconv>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/names_file.h"
#include "io/file_identity.h"
#include "cli/command_line.h"
#include "modeltool/info_report.h"
#include "model/model_prune.h"
#include "model/model_stats.h"
#include "model/model_store.h"
#include "data/path_kind.h"
#include "model/readable_export.h"
#include "model/run_record.h"
#include "modeltool/tool_options.h"
#include "model/top_features.h"

namespace ostra {

namespace {

// The shortest text that reads back as w.
std::string weightText(double w) {
  char text[32];
  // to_chars writes no terminator, so the string is built from the range up to ptr. The shortest
  // form of a double takes at most 24 characters, so 32 always suffice and the error code needs no
  // test.
  return std::string(text, std::to_chars(text, text + sizeof text, w).ptr);
}

void info(const ToolOptions& o, const StaticModel& model, bool directory) {
  ModelInfo report;
  report.path = o.model;
  report.directory = directory;
  report.disk_bytes = model_disk_bytes(o.model, directory);
  report.stats = model_stats(model);
  RunRecord record;
  // A text model is not asked for a run record; its training list stays empty, as does that of a
  // directory for which the read returns false.
  if (directory && read_run_record(o.model, record)) report.training = record.training;
  std::cout << (o.json ? info_json(report) : info_text(report));
}

void top(const ToolOptions& o, const StaticModel& model) {
  const int cls = model.class_of(o.class_name);
  if (cls < 0)
    throw std::runtime_error("ostramodel top: " + o.model + " has no class named \"" +
                             o.class_name + "\"");
  std::vector<std::string> names;
  // Without a names file the list stays empty, and the bounds test below then leaves every feature
  // unnamed.
  if (!o.feature_names.empty()) names = read_feature_names(o.feature_names);
  const ClassFeatures f = top_features(model, cls, o.top_n);
  // The text is collected whole and printed at the end, so an exception on the way leaves no
  // partial list on standard output.
  std::string out = "class " + o.class_name + " " + std::to_string(cls) + "\n";
  out += "bias " + weightText(f.bias) + "\n";
  const auto lines = [&](const char* side, const std::vector<FeatureWeight>& list) {
    for (size_t r = 0; r < list.size(); ++r) {
      out += side;
      // Ranks count from 1 on each side: feature 42 with weight 0.5, the strongest positive one,
      // gives "positive 1 42 0.5", then its name if known.
      out += " " + std::to_string(r + 1) + " " + std::to_string(list[r].feature) + " " +
             weightText(list[r].weight);
      const size_t j = static_cast<size_t>(list[r].feature);
      // The names file may be shorter than the model or have empty entries; such features show
      // their index alone.
      if (j < names.size() && !names[j].empty()) out += " " + names[j];
      out += "\n";
    }
  };
  lines("positive", f.positive);
  lines("negative", f.negative);
  std::cout << out;
}

void prune(const ToolOptions& o, const StaticModel& model) {
  const StaticModel pruned = prune_model(model, o.below);
  // Written before anything is printed, so a failed write that throws leaves no report of success.
  writeModelDir(o.out, pruned);
  const ModelStats before = model_stats(model), after = model_stats(pruned);
  // Bias weights are counted apart: 100 other weights before and 60 after print 40 removed and 60
  // kept.
  std::cout << "threshold " << weightText(o.below) << "\n"
            << "removed_weights " << before.other_weights - after.other_weights << "\n"
            << "kept_weights " << after.other_weights << "\n"
            << "bias_weights " << after.bias_weights << "\n"
            << "bias_only_classes " << after.bias_only_classes << "\n"
            << "model " << o.out << "\n";
}

// An output that replaces the model read, or puts a file into its
// directory, is refused before anything is read.
void checkOutput(const ToolOptions& o, bool directory) {
  // info and top leave the output path empty and have nothing to check.
  if (o.out.empty()) return;
  // prune writes a model directory: its meta, model.0 and run files would
  // replace a text model read from inside it.
  if (o.command == ToolCommand::prune && !directory && lies_inside(o.model, o.out))
    throw std::runtime_error("ostramodel prune: the output " + o.out +
                             " holds the model file read (" + o.model + ")");
  if (find_overwritten_input(o.out, {{o.model, directory}}).how == Overlap::none) return;
  throw std::runtime_error(
      std::string("ostramodel ") + (o.command == ToolCommand::prune ? "prune" : "export") +
      ": the output " + o.out +
      (directory ? " is the model directory read or lies inside it" : " is the model file read"));
}

// The step in progress, handed to run_program; run moves it on once the model is loaded.
const char* g_stage = "loading the model";

void run(const ToolOptions& o) {
  g_stage = "loading the model";
  // As the predictors decide: a directory is a model directory, anything
  // else is read as a text model (and a missing path refused by name).
  const bool directory = is_directory(o.model);
  // Must stay ahead of readModel and of every command that writes.
  checkOutput(o, directory);
  const StaticModel model = readModel(o.model.c_str(), directory);
  g_stage = "working on the model";
  switch (o.command) {
    case ToolCommand::info:
      info(o, model, directory);
      break;
    case ToolCommand::top:
      top(o, model);
      break;
    case ToolCommand::prune:
      prune(o, model);
      break;
    case ToolCommand::exportText:
      write_readable_model(model, o.out);
      break;
    // The parser returns no such command; the case completes the switch.
    case ToolCommand::none:
      break;
  }
  // Output may sit in the buffer until here, so a full disk can show only at the flush. Testing
  // the stream afterwards turns that into an error instead of a success status.
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("ostramodel: standard output cannot be written");
}

}  // namespace

int run_ostramodel(int argc, char** argv) {
  return cli::run_program({"ostramodel", kToolUsage}, argc, argv, parse_tool_options, run, g_stage);
}

}  // namespace ostra
