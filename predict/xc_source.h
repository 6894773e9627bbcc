// Instances of a file in the repository's XC form (or any form ostraprep
// reads), read with ostraprep's reader and rules and transformed as
// ostraprep --apply transforms them, handed out in blocks as the data file
// reader hands out ours: the bias entry first, labels by name in the
// process-wide dictionary of Problem, which the data file reader shares.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "instance_reader.h"
#include "prep.h"
#include "problem.h"

namespace ostra {

class XcSource {
 public:
  // options: the input form and files; transform_path: a saved ostraprep
  // transform, or "" for none. Opens the files and reads the headers.
  XcSource(const PrepOptions& options, const std::string& transform_path);

  // Appends at most max_rows instances to problem; returns how many, 0 at
  // the end. Throws as ostraprep's reader does.
  size_t read_block(Problem& problem, size_t max_rows, bool add_bias);

  // The header's label count L.
  long labels_in_header() const { return reader_.header_labels(); }

 private:
  InstanceReader reader_;
  std::optional<Transform> transform_;
  RowScratch scratch_;
  PrepInstance instance_;
};

}  // namespace ostra
