// The ranking metrics and inverse propensities of the predict library.
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "python/bind.h"
#include "predict/metrics.h"
#include "predict/ranking_metrics.h"

namespace ostra {

namespace {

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

}  // namespace

void bind_metrics(py::module_& m) {
  m.def("metrics", &metrics);
  m.def("inverse_propensity",
        [](const std::vector<int64_t>& counts, int64_t M, double a, double b) {
          return make_inverse_propensity(counts, M, a, b).by_label;
        });
}

}  // namespace ostra
