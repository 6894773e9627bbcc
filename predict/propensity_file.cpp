// Inverse propensities from a training data file; see propensity_file.h.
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

namespace ostra {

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
    xc = next_line(first, &begin, &end) && looks_like_xc_header(begin, end);
  }
  DataSource source(path, xc, "", "", false);
  TrainingLabels t;
  t.header_labels = source.labels_in_header();
  Problem block;
  std::vector<int> distinct;
  while (source.read_block(block, 100000) > 0) {
    t.count.resize(Problem::label_name_list.size(), 0);
    for (const std::vector<int>& y : block.labels) {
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

InversePropensity read_propensity_file(const std::string& path, double A, double B) {
  const TrainingLabels t = read_training_labels(path);
  return make_inverse_propensity(t.count, t.instances, A, B);
}

}  // namespace ostra
