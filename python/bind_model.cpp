// The model object: loading, saving, its weights and the ranking of rows.
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/bind.h"
#include "predict/block_predict.h"
#include "predict/label_space.h"
#include "data/csr_rows.h"
#include "model/class_weights.h"
#include "model/model_prune.h"
#include "model/model_stats.h"
#include "model/model_store.h"
#include "data/path_kind.h"
#include "data/problem.h"
#include "predict/ranking.h"
#include "model/top_features.h"

namespace ostra {

namespace {

std::shared_ptr<Model> load_model(const std::string& path) {
  auto m = std::make_shared<Model>();
  py::gil_scoped_release unlocked;
  QuietStderr quiet;
  m->model = readModel(path.c_str(), is_directory(path));
  return m;
}

// The k best classes of every row and their scores, as N x k arrays.
py::tuple predict(const Model& m, const Array<double>& x_values, const Array<int32_t>& x_indices,
                  const Array<int64_t>& x_indptr, int k, int threads) {
  if (k < 1) throw std::invalid_argument("k must be at least 1, not " + std::to_string(k));
  const int64_t n = x_indptr.size() - 1;
  if (n > INT_MAX) throw std::invalid_argument("at most 2^31 - 1 rows can be scored at once");
  const int T = thread_count(threads);
  py::array_t<int32_t> labels({n, static_cast<int64_t>(k)});
  py::array_t<double> scores({n, static_cast<int64_t>(k)});
  CsrRows rows{n, x_indptr.data(), x_indices.data(), x_values.data()};
  int32_t* lp = labels.mutable_data();
  double* sp = scores.mutable_data();
  {
    py::gil_scoped_release unlocked;
    rank_rows(m.model, rows, k, T, lp, sp);
  }
  return py::make_tuple(labels, scores);
}

// The weights as CSR arrays of a D x K matrix, classes ascending in a row.
py::tuple weights(const Model& m) {
  std::vector<int64_t> indptr{0};
  std::vector<int32_t> indices;
  std::vector<double> values;
  std::vector<std::pair<int, double>> row;
  for (int j = 0; j < m.model.w.size(); ++j) {
    row.clear();
    for (const auto& [c, v] : m.model.w[j]) row.emplace_back(c, v);
    std::sort(row.begin(), row.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [c, v] : row) {
      indices.push_back(c);
      values.push_back(v);
    }
    indptr.push_back(static_cast<int64_t>(indices.size()));
  }
  return py::make_tuple(to_array(std::move(values)), to_array(std::move(indices)),
                        to_array(std::move(indptr)));
}

// A model from the CSR arrays of a D x K weight matrix (row 0 the bias):
// the classes' weights as the trainer would hand them over. The Python half
// checks shapes, values and names; a class outside 0..K-1 is refused here
// too, as the ranking indexes with it.
std::shared_ptr<Model> from_weights(const Array<double>& values, const Array<int32_t>& indices,
                                    const Array<int64_t>& indptr, int D, int K,
                                    const std::vector<std::string>& names) {
  const int64_t* p = indptr.data();
  const int32_t* c = indices.data();
  const double* v = values.data();
  std::vector<SparseVec> by_class(K);
  for (int j = 0; j < D; ++j)
    for (int64_t e = p[j]; e < p[j + 1]; ++e) {
      if (c[e] < 0 || c[e] >= K)
        throw std::invalid_argument("class index " + std::to_string(c[e]) + " outside 0.." +
                                    std::to_string(K - 1));
      by_class[c[e]].emplace_back(j, v[e]);
    }
  auto m = std::make_shared<Model>();
  m->model = model_from_class_weights(by_class, D, names);
  return m;
}

py::dict spread(const CountSpread& s) {
  py::dict d;
  d["min"] = s.min;
  d["median"] = s.median;
  d["p90"] = s.p90;
  d["max"] = s.max;
  return d;
}

// The model store's statistics, as ostramodel info reports them.
py::dict info(const Model& m) {
  const ModelStats s = model_stats(m.model);
  py::dict d;
  d["classes"] = s.K;
  d["features"] = s.D;  // as ostramodel info: the bias feature 0 counted
  d["weights"] = s.weights;
  d["bias_weights"] = s.bias_weights;
  d["feature_weights"] = s.other_weights;
  d["memory_bytes"] = s.memory_bytes;
  d["weights_per_class"] = spread(s.per_class);
  d["classes_per_feature"] = spread(s.per_feature);
  d["bias_only_classes"] = s.bias_only_classes;
  // Its model file: a record head per class and a pair per weight.
  d["file_bytes"] = kPairBytes * s.weights + kRecordHeadBytes * s.K;
  return d;
}

// A class's bias and strongest features as (column, weight) pairs, column =
// feature - 1, as ostramodel top finds them.
py::tuple class_top_features(const Model& m, int cls, int n) {
  const ClassFeatures top = top_features(m.model, cls, n);
  const auto columns = [](const std::vector<FeatureWeight>& list) {
    py::list out;
    for (const FeatureWeight& f : list) out.append(py::make_tuple(f.feature - 1, f.weight));
    return out;
  };
  return py::make_tuple(top.bias, columns(top.positive), columns(top.negative));
}

// Every contribution x_j w_j of row x (one CSR row) to class cls, as
// ostrapredict --explain finds them: (column, contribution), the largest in
// absolute value first.
py::list explain(const Model& m, const Array<double>& values, const Array<int32_t>& indices,
                 int cls) {
  const int64_t indptr[2] = {0, static_cast<int64_t>(values.size())};
  const CsrRows row{1, indptr, indices.data(), values.data()};
  SparseVec x;
  instance_of_row(row, 0, m.model.D, x);
  py::list out;
  for (const Contribution& c : explain_class(m.model, x, cls, static_cast<int>(x.size())))
    out.append(py::make_tuple(c.feature - 1, c.value));
  return out;
}

}  // namespace

void bind_model(py::module_& m) {
  m.def("predict", &predict);
  m.def("weights", &weights);
  py::class_<Model, std::shared_ptr<Model>>(m, "Model")
      .def_static("load", &load_model, py::arg("path"))
      .def_static("from_weights", &from_weights)
      .def("prune",
           [](const Model& self, double threshold) {
             auto m = std::make_shared<Model>();
             py::gil_scoped_release unlocked;
             m->model = prune_model(self.model, threshold);
             return m;
           })
      .def("info", &info)
      .def("top_features", &class_top_features)
      .def("explain", &explain)
      .def_property_readonly("n_weights", [](const Model& self) { return self.model.w.entries(); })
      .def("save",
           [](const Model& self, const std::string& dir) {
             py::gil_scoped_release unlocked;
             writeModelDir(dir, self.model);
           })
      .def_property_readonly("label_names",
                             [](const Model& self) {
                               return to_python_strings(self.model.label_name_list);
                             })
      // Each class's label index when every class name is one (a model
      // trained on ostraprep --from xc output), as ostrapredict -f xc writes
      // them; None otherwise.
      .def_property_readonly("label_indices",
                             [](const Model& self) -> py::object {
                               std::vector<int> indices = label_indices_of(self.model);
                               if (indices.empty()) return py::none();
                               return to_array(std::move(indices));
                             })
      .def_property_readonly("n_features",
                             [](const Model& self) { return std::max(self.model.D - 1, 0); })
      .def_property_readonly("n_classes", [](const Model& self) { return self.model.K; });
}

}  // namespace ostra
