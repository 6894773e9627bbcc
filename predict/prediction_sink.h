// The predictions' destination (-o), in the shared output layer with this
// program's own messages. The xc header needs N, known only at the end: the
// output is then written header-last.
#pragma once

#include <string>

#include "io/output_file.h"

namespace ostra {

struct PredictOptions;

// Refuses (std::runtime_error) an -o that would replace one of the files the
// run reads: the data file, the --labels, --apply, --propensity,
// --label-names and --feature-names files, the model, or a file inside the
// model directory, by name or by device and inode. Standard output ("-")
// replaces nothing.
void refuse_output_over_inputs(const PredictOptions& o);

class PredictionSink {
 public:
  // path: the output ("-" standard output); xc_format: the body follows a
  // header given to finish(). Throws std::runtime_error naming the file.
  PredictionSink(const std::string& path, bool xc_format);

  void write(const std::string& text) { out_.write(text); }
  // Writes the header (xc only, "" otherwise) and the body, and commits.
  void finish(const std::string& header) { out_.commit(header); }

 private:
  OutputFile out_;
};

}  // namespace ostra
