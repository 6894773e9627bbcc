// A data file in any accepted form handed out in blocks of a Problem, as the
// data file reader hands out ours: the bias entry first, labels by name in
// the class dictionary the caller gives.
// The XC forms (or any form with a transform to apply) are read with the
// instance reader, the rules ostraprep converts by, and transformed as
// ostraprep --apply transforms them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "data/class_dictionary.h"
#include "data/file_named.h"
#include "data/problem.h"
#include "input/instance_reader.h"
#include "input/transform.h"

namespace ostra {

class XcSource {
 public:
  // input: the input's form and files; transform_path: a saved ostraprep
  // transform, or "" for none; classes: where the labels are interned (it
  // must outlive the source). Opens the files and reads the headers.
  XcSource(const InputSpec& input, const std::string& transform_path, ClassDictionary& classes);

  // Appends at most max_rows instances to problem; returns how many, 0 at
  // the end. Throws as ostraprep's reader does.
  size_t read_block(Problem& problem, size_t max_rows, bool add_bias);

  // The header's label count L.
  long labels_in_header() const { return reader_.header_labels(); }

 private:
  InstanceReader reader_;
  std::string path_;
  ClassDictionary& classes_;
  std::optional<Transform> transform_;
  RowScratch scratch_;
  InputInstance instance_;
};

// A data file in our format (read by the data file reader) or in a form
// that ostraprep reads (the XC forms, or any form with a transform to
// apply), handed out in blocks.
class DataSource {
 public:
  // from_xc: the XC form, labels_path its label file in the two-file form
  // ("" for the one-file form); transform_path: a saved ostraprep
  // transform to apply, "" for none; add_bias: the bias entry first;
  // classes: where the labels are interned and D is raised (it must outlive
  // the source; a source of its own keeps a file's numbering independent of
  // what else was read).
  DataSource(const std::string& path, bool from_xc, const std::string& labels_path,
             const std::string& transform_path, bool add_bias, ClassDictionary& classes);

  size_t read_block(Problem& problem, size_t max_rows) {
    if (xc_) return xc_->read_block(problem, max_rows, add_bias_);
    return naming_data_file(path_, [&] { return text_->read_block(problem, max_rows); });
  }
  // The XC header's label count, -1 for our format.
  long labels_in_header() const { return xc_ ? xc_->labels_in_header() : -1; }

 private:
  std::string path_;
  bool add_bias_;
  std::optional<DataFileReader> text_;
  std::optional<XcSource> xc_;
};

}  // namespace ostra
