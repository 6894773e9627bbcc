// The predictions' destination. The xc header needs N, known only at the
// end: its body then waits in an anonymous file beside the output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "output_file.h"

namespace ostra {

class PredictionSink {
 public:
  // path: the output ("-" standard output); xc_format: the body follows a
  // header given to finish().
  PredictionSink(const std::string& path, bool xc_format);

  void write(const std::string& text);
  // Writes the header (xc only, "" otherwise) and the body, and commits.
  void finish(const std::string& header);

 private:
  std::string path_;
  OutputFile out_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> body_;
};

}  // namespace ostra
