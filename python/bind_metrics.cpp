// The ranking metrics and inverse propensities of the predict library.
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "python/bind.h"
#include "data/distinct_classes.h"
#include "predict/label_frequency.h"
#include "predict/metrics.h"
#include "predict/ranking_metrics.h"

namespace ostra {

namespace {

// The row count comes from labels alone, so y_indptr must hold at least N + 1 offsets. The
// interpreter lock stays held throughout, as appending to a Python list requires it. Pairs keep
// the order in which ranking_metrics yields them.
py::list metrics(const Array<int32_t>& labels, const Array<int32_t>& y_indices,
                 const Array<int64_t>& y_indptr, const std::vector<int>& ks,
                 const std::vector<double>& inv_propensity) {
  const int64_t n = labels.shape(0);
  const int width = static_cast<int>(labels.shape(1));
  py::list out;
  for (const auto& [name, value] : ranking_metrics(labels.data(), n, width, y_indptr.data(),
                                                   y_indices.data(), ks, inv_propensity))
    out.append(py::make_tuple(name, value));
  return out;
}

// The table by label frequency (label_frequency.h) of N x width predicted
// classes (-1: none) against the true rows, with train_count[c] the
// training rows of class c: one dict per bucket, rarest first.
py::list frequencyTable(const Array<int32_t>& labels, const Array<int32_t>& y_indices,
                        const Array<int64_t>& y_indptr, const std::vector<int64_t>& train_count,
                        int buckets, const std::vector<int>& ks) {
  const int64_t n = labels.shape(0);
  const int width = static_cast<int>(labels.shape(1));
  FrequencyCounts counts = make_frequency_counts(train_count, buckets, ks);
  std::vector<int> truth;
  for (int64_t i = 0; i < n; ++i) {
    // Row i's true classes are the slice y_indptr[i] to y_indptr[i + 1], end excluded: with
    // offsets 0, 2, 5, row 1 takes entries 2, 3 and 4. They are copied because make_distinct
    // changes its argument and the caller's array must stay as it is.
    truth.assign(y_indices.data() + y_indptr.data()[i], y_indices.data() + y_indptr.data()[i + 1]);
    make_distinct(truth);
    // Predictions lie row after row, so with width 5 row 2 starts at element 10; the 64-bit i
    // keeps the product from overflowing int.
    add_frequency_instance(counts, labels.data() + i * width, width, truth);
  }
  py::list out;
  for (const FrequencyBucket& b : frequency_table(counts, "the test labels").buckets) {
    // A new dict for each bucket: append stores a reference, so a shared one would show the last
    // bucket's values everywhere.
    py::dict d;
    d["low"] = b.low;
    d["high"] = b.high;
    d["train_labels"] = b.train_labels;
    d["labels"] = b.labels;
    d["occurrences"] = b.occurrences;
    d["hit_share"] = b.hit_share;
    d["precision"] = b.precision;
    d["recall"] = b.recall;
    d["coverage"] = b.coverage;
    out.append(d);
  }
  return out;
}

}  // namespace

void bind_metrics(py::module_& m) {
  m.def("metrics", &metrics);
  m.def("frequency_table", &frequencyTable);
  // Python receives just the by_label member of the result.
  m.def("inverse_propensity",
        [](const std::vector<int64_t>& counts, int64_t M, double a, double b) {
          return make_inverse_propensity(counts, M, a, b).by_label;
        });
}

}  // namespace ostra
