// ostraprep: converting the field's published data files to our data format,
// with the tf-idf and row-normalisation transform (input/transform.h) fitted
// or applied on the way.
//
// Every function here reports a fault by throwing: an InputError (kind file
// for a file that cannot be opened, read or written, content for input it
// refuses) or, for the command line, a std::runtime_error; the message is
// one line naming the file (and line). Nothing exits the process.
// Input is streamed: memory grows with the number of features D, never with
// the size of a file.
#pragma once

#include <string>

#include "input/instance_reader.h"

namespace ostra {

struct PrepOptions {
  InputForm from = InputForm::Text;
  std::string labels_path;  // non-empty: the two-file form of --from xc
  bool tfidf = false;
  bool l2 = false;
  std::string save_path;
  std::string apply_path;
  std::string input_path;
  std::string output_path;
};

// The input as the reader opens it.
InputSpec input_of(const PrepOptions& options);

// The command line of ostraprep. Throws an InputError of kind usage with a
// one-line message on anything it cannot accept (cli::Asked for help or the
// version).
PrepOptions parse_prep_cmd_line(int argc, char** argv);
const char* prep_usage();

// The whole program: parses argv, fits or loads the transform, converts.
// Returns the exit status (0 success or usage, 1 any error, after printing
// one line to standard error).
int run_ostraprep(int argc, char** argv);

}  // namespace ostra
