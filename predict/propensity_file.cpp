// A training data file's labels and weights; see propensity_file.h.
#include "predict/propensity_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/distinct_classes.h"
#include "data/problem.h"
#include "input/input_file.h"
#include "data/xc_header.h"
#include "input/data_source.h"
#include "predict/label_counts_file.h"

namespace ostra {

// Only tries to open the file; the handle closes it again on return and nothing is read.
void check_propensity_file(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f)
    throw std::runtime_error("cannot open propensity file " + path + ": " + std::strerror(errno));
}

TrainingLabels read_training_labels(const std::string& path) {
  // The form is told by the first line: an XC header, or an instance.
  bool xc = false;
  {
    LineSource first = open_input_file(path);
    char* begin;
    char* end;
    // next_line is tested first, so an empty file leaves xc false and begin and end are not looked
    // at.
    xc = next_line(first, &begin, &end) && looks_like_xc_header(begin, end);
  }
  TrainingLabels t;
  DataSource source(path, xc, "", "", false, t.classes);
  t.header_labels = source.labels_in_header();
  Problem block;
  std::vector<int> distinct;
  while (source.read_block(block, 100000) > 0) {
    // The dictionary can grow with each block, so the counts grow with it; earlier counts stay and
    // new labels start at 0.
    t.count.resize(t.classes.names.size(), 0);
    for (const std::vector<int>& y : block.labels) {
      // Works on a copy made distinct, so a label repeated within an instance counts once: 3, 1, 3
      // adds one to label 3 and one to label 1.
      distinct = y;
      make_distinct(distinct);
      for (int l : distinct) ++t.count[l];
    }
    t.instances += static_cast<int64_t>(block.data.size());
    block = Problem();
  }
  if (t.instances == 0) throw std::runtime_error("propensity file " + path + " holds no instance");
  return t;
}

// Without a propensity file the defaults go back unchanged: with_propensity false and
// header_labels -1.
TrainingWeights read_propensity_weights(const DataAndMetricOptions& o, LabelJoin& join) {
  TrainingWeights w;
  if (o.propensity.empty()) return w;
  const TrainingLabels training = read_training_labels(o.propensity);
  // From here on the counts go by joint label id, no longer by the file's own numbering, and the
  // propensities are built from them in that same numbering.
  w.training_count = join.add_counts(training.classes, training.count);
  w.with_propensity = true;
  w.propensity = make_inverse_propensity(w.training_count, training.instances, o.psp_a, o.psp_b);
  w.header_labels = training.header_labels;
  return w;
}

// Must run after read_propensity_weights has filled w, since w.training_count is the source when
// no label counts file is given. A label counts file wins when both are there.
void read_frequency_counts(const DataAndMetricOptions& o, LabelJoin& join, TrainingWeights& w) {
  if (o.by_frequency <= 0) return;
  if (o.label_counts.empty()) {
    w.by_frequency = make_frequency_counts(w.training_count, o.by_frequency, o.at);
    return;
  }
  ClassDictionary counted;
  const std::vector<int64_t> count = read_label_counts_file(o.label_counts, counted);
  w.by_frequency = make_frequency_counts(join.add_counts(counted, count), o.by_frequency, o.at);
}

}  // namespace ostra
