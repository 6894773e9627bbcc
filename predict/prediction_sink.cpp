// The predictions' destination; see prediction_sink.h.
#include "predict/prediction_sink.h"

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "io/file_identity.h"
#include "predict/predict_options.h"

namespace ostra {

namespace {

// Turns a failure of the output layer into this program's message and ends by throwing in every
// case: the steps that break out of the switch reach the write error at the end. A create step on
// out.txt that fails for lack of permission reads "output file out.txt: cannot be created
// (Permission denied)".
void word_failure(const OutputFailure& f) {
  const std::string file = "output file " + f.path + ": ";
  // Copied into a string at once, since a later strerror call may reuse the buffer it returns.
  const std::string reason = std::strerror(f.err);
  switch (f.step) {
    case OutputStep::create:
      throw std::runtime_error(file + "cannot be created (" + reason + ")");
    case OutputStep::open:
      throw std::runtime_error(file + "cannot be opened (" + reason + ")");
    case OutputStep::rename:
      throw std::runtime_error(file + "cannot be renamed into place (" + reason + ")");
    case OutputStep::spool_create:
      // In this case the message leaves out the output's name and speaks only of the temporary
      // file.
      if (f.in_place) throw std::runtime_error("cannot create a temporary file: " + reason);
      throw std::runtime_error(file + "no temporary file beside it (" + reason + ")");
    case OutputStep::spool_read:
      throw std::runtime_error(file + "read error");
    case OutputStep::close:
      // Standard output is flushed, not closed, and says only that it failed.
      if (f.path == "-") throw std::runtime_error("output file (standard output): write error");
      break;
    case OutputStep::write:
      break;
  }
  throw std::runtime_error(file + "write error (" + reason + ")");
}

OutputOptions sink_options(bool xc_format) {
  OutputOptions options;
  options.dash_is_standard_output = true;
  options.header_last = xc_format;
  options.wording = word_failure;
  return options;
}

}  // namespace

// Compares the output with each input path in one call, then words the refusal from the entry that
// matched.
void refuse_output_over_inputs(const PredictOptions& o) {
  if (o.output == "-") return;
  // The position in this table is also the position in reads, so overlap.input finds its reason
  // here. Options that were not given stay in as empty paths to keep the two aligned. The model
  // has to remain the last entry, because reads.back() below marks it as the one that may be a
  // directory.
  const std::pair<const std::string*, const char*> files[] = {
      {&o.data, "it is the data file"},
      {&o.labels_path, "it is the --labels file"},
      {&o.apply, "it is the --apply transform file"},
      {&o.propensity, "it is the propensity file"},
      {&o.label_names, "it is the --label-names file"},
      {&o.feature_names, "it is the --feature-names file"},
      {&o.model, "it is the model"},
  };
  std::vector<ReadPath> reads;
  for (const auto& file : files) reads.push_back({*file.first});
  reads.back().directory_of_inputs = true;
  const InputOverlap overlap = find_overwritten_input(o.output, reads);
  if (overlap.how == Overlap::none) return;
  // Only the model's entry has directory_of_inputs set, so an output found inside a directory
  // needs no lookup in the table.
  const char* what = overlap.how == Overlap::inside ? "it lies inside the model directory"
                                                    : files[overlap.input].second;
  throw std::runtime_error("output file " + o.output + ": " + what +
                           "; give the output another name");
}

PredictionSink::PredictionSink(const std::string& path, bool xc_format)
    : out_(path, sink_options(xc_format)) {}

}  // namespace ostra
