// Instances of a data file as blocks of a Problem; see data_source.h.
#include "input/data_source.h"

#include <iostream>
#include <memory>
#include <string>

namespace ostra {

XcSource::XcSource(const InputSpec& input, const std::string& transform_path,
                   ClassDictionary& classes)
    : reader_(input), path_(input.path), classes_(classes) {
  if (!transform_path.empty()) transform_ = load_transform(transform_path);
}

size_t XcSource::read_block(Problem& problem, size_t max_rows, bool add_bias) {
  size_t read = 0;
  std::vector<int> labels;
  while (read < max_rows && reader_.next(instance_)) {
    // The transform runs before D is raised, so an index it drops does not widen the feature
    // range.
    if (transform_) apply_transform(*transform_, instance_.features, scratch_);
    auto row = std::make_unique<SparseVec>();
    row->reserve(instance_.features.size() + 1);
    if (add_bias) row->emplace_back(0, 1.0);
    for (const auto& entry : instance_.features) {
      row->push_back(entry);
      // D stays one more than the largest index seen: features 3 and 7 make it at least 8.
      if (entry.first >= classes_.D) classes_.D = entry.first + 1;
    }
    labels.clear();
    for_each_label(instance_.labels,
                   [&](const std::string& name) { labels.push_back(classes_.intern(name)); });
    problem.data.push_back(std::move(row));
    problem.labels.push_back(labels);
    ++read;
  }
  // A short block means the reader is used up. When the rows fill the last block exactly, the
  // following call reads none and gives the warning.
  if (read < max_rows && scratch_.dropped > 0) {
    // Once, at the end of the file.
    std::cerr << "warning: " + path_ + ": " + std::to_string(scratch_.dropped) +
                     " feature values at indices of " + std::to_string(transform_->features) +
                     " or more, beyond the file the transform was fitted on, were dropped\n";
    scratch_.dropped = 0;
  }
  // Rows without features raise no D above, yet with add_bias they hold the entry 0, which needs D
  // to be at least 1.
  if (add_bias && read > 0 && classes_.D < 1) classes_.D = 1;
  problem.N = static_cast<int>(problem.data.size());
  classes_.K = static_cast<int>(classes_.names.size());
  return read;
}

DataSource::DataSource(const std::string& path, bool from_xc, const std::string& labels_path,
                       const std::string& transform_path, bool add_bias, ClassDictionary& classes)
    : path_(path), add_bias_(add_bias) {
  // Just one of text_ and xc_ is set, and the other methods choose by xc_; a text file with a
  // transform also goes to xc_.
  if (!from_xc && transform_path.empty()) {
    text_.emplace(path.c_str(), classes, add_bias);
    return;
  }
  InputSpec input;
  input.form = from_xc ? InputForm::Xc : InputForm::Text;
  input.path = path;
  input.labels_path = labels_path;
  xc_.emplace(input, transform_path, classes);
}

}  // namespace ostra
