// The compiled half of the Python package `ostra`: thin wrappers that hand
// contiguous numpy arrays to the reader, the in-process trainer, the
// ranking and the metrics, and hand their results back as arrays. Checks of
// types and shapes are made by the package's Python half before it calls in.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data_format.h"
#include "distinct_classes.h"
#include "in_process_fit.h"
#include "input_error.h"
#include "metrics.h"
#include "model_store.h"
#include "problem.h"
#include "ranking.h"
#include "ranking_metrics.h"
#include "unbounded_rows.h"

namespace ostra {

namespace py = pybind11;

namespace {

template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// The reader's class dictionary and the solver's sizes are process-wide;
// one caller at a time uses them.
std::mutex statics_mutex;

void reset_statics() {
  Problem::D = -1;
  Problem::K = -1;
  Problem::label_name_list.clear();
  Problem::label_index_map.clear();
}

// Keeps the library's progress lines (loader dots, per-class solver lines)
// off a Python session's standard error while any of these objects lives;
// calls from several Python threads may overlap, so the first one in
// silences the stream and the last one out restores it.
class QuietStderr {
 public:
  QuietStderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_++ == 0) saved_ = std::cerr.rdbuf(nullptr);
  }
  ~QuietStderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--depth_ == 0) {
      std::cerr.rdbuf(saved_);
      std::cerr.clear();
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  static inline std::mutex mutex_;
  static inline int depth_ = 0;
  static inline std::streambuf* saved_ = nullptr;
};

// The CPUs this process may run on: the meaning of threads=0.
int usable_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::max(1, CPU_COUNT(&cpus));
}

int thread_count(int threads) {
  if (threads < 0) throw std::invalid_argument("threads must be 0 (all usable CPUs) or more");
  return threads == 0 ? usable_cpus() : threads;
}

template <typename T>
py::array_t<T> to_array(std::vector<T>&& v) {
  auto* owned = new std::vector<T>(std::move(v));
  py::capsule free_when_done(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), free_when_done);
}

// read_data's result before the Python half makes matrices of it.
// Classes are numbered by first appearance after the names given, which
// keep their indices.
py::tuple read_data(const std::string& path, const std::vector<std::string>& known_names) {
  std::vector<int64_t> x_indptr{0}, y_indptr{0};
  std::vector<int32_t> x_indices, y_indices;
  std::vector<double> x_values;
  std::vector<std::string> names;
  int64_t n = 0, columns = 0;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(statics_mutex);
    reset_statics();
    for (const std::string& name : known_names)
      if (!Problem::label_index_map
               .emplace(name, static_cast<int>(Problem::label_index_map.size()))
               .second) {
        reset_statics();
        throw std::invalid_argument("label name " + name + " is given twice");
      }
    Problem::label_name_list = known_names;
    Problem problem;
    try {
      readData(path.c_str(), problem, false);
    } catch (const InputError& e) {
      reset_statics();
      // The programs print one refusal without the file's name; a caller
      // that reads several files needs it.
      const std::string message = e.what();
      if (message.find(path) != std::string::npos) throw;
      throw InputError(e.kind, "data file " + path + ": " + message);
    }
    n = problem.N;
    columns = std::max(Problem::D - 1, 0);
    std::vector<int32_t> row_classes;
    for (int64_t i = 0; i < n; ++i) {
      for (const auto& [j, v] : *problem.data[i]) {
        x_indices.push_back(j - 1);
        x_values.push_back(v);
      }
      x_indptr.push_back(static_cast<int64_t>(x_indices.size()));
      // A label written twice is one 1 in the label matrix.
      row_classes.assign(problem.labels[i].begin(), problem.labels[i].end());
      make_distinct(row_classes);
      y_indices.insert(y_indices.end(), row_classes.begin(), row_classes.end());
      y_indptr.push_back(static_cast<int64_t>(y_indices.size()));
    }
    names = Problem::label_name_list;
    reset_statics();
  }
  return py::make_tuple(to_array(std::move(x_values)), to_array(std::move(x_indices)),
                        to_array(std::move(x_indptr)), n, columns,
                        to_array(std::move(y_indices)), to_array(std::move(y_indptr)), names);
}

// A trained or loaded model.
struct Model {
  StaticModel model;
};

std::shared_ptr<Model> load_model(const std::string& path) {
  auto m = std::make_shared<Model>();
  py::gil_scoped_release unlocked;
  QuietStderr quiet;
  m->model = readModel(path.c_str(), isFile(path.c_str()) == 0);
  return m;
}

// The model, and the trainer's warning line about instances the solver
// leaves out ("" when there are none), for the Python half to raise as a
// warning.
py::tuple fit(const Array<double>& x_values, const Array<int32_t>& x_indices,
                           const Array<int64_t>& x_indptr, int64_t columns,
                           const Array<int32_t>& y_indices, const Array<int64_t>& y_indptr,
                           const std::vector<std::string>& names, double l1, double cost,
                           int threads, std::optional<std::uint64_t> seed) {
  const int64_t n = x_indptr.size() - 1;
  if (n > INT_MAX || columns > INT_MAX - 1 || static_cast<int64_t>(names.size()) > INT_MAX)
    throw std::invalid_argument("the training set is too large (at most 2^31 - 1 rows, "
                                "columns and classes)");
  Param param;
  param.lambda = l1;
  param.cost = cost;
  param.num_thread = thread_count(threads);
  param.seed = seed;
  const int64_t* xp = x_indptr.data();
  const int32_t* xi = x_indices.data();
  const double* xv = x_values.data();
  const int64_t* yp = y_indptr.data();
  const int32_t* yi = y_indices.data();

  std::vector<SparseVec> weights;
  bool finished = false;
  std::string warning;
  auto result = std::make_shared<Model>();
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(statics_mutex);
    // The rows as the reader gives them: the bias first, then the row's
    // entries in their order, feature index = column + 1.
    Problem train;
    train.N = static_cast<int>(n);
    train.data.reserve(n);
    train.labels.resize(n);
    const CsrRows rows{n, xp, xi, xv};
    for (int64_t i = 0; i < n; ++i) {
      auto row = std::make_unique<SparseVec>();
      instance_of_row(rows, i, columns + 1, *row);
      train.data.push_back(std::move(row));
      train.labels[i].assign(yi + yp[i], yi + yp[i + 1]);
    }
    reset_statics();
    Problem::D = static_cast<int>(columns + 1);
    Problem::K = static_cast<int>(names.size());
    Problem::label_name_list = names;
    for (int k = 0; k < Problem::K; ++k) Problem::label_index_map.emplace(names[k], k);
    param.train = &train;
    warning = unbounded_rows_warning(train);

    // Signals reach Python only through its main thread holding the lock;
    // the calling thread looks at most every 20 ms, between classes.
    auto last_look = std::chrono::steady_clock::now();
    const auto interrupted = [&last_look] {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_look < std::chrono::milliseconds(20)) return false;
      last_look = now;
      py::gil_scoped_acquire locked;
      return PyErr_CheckSignals() != 0;
    };
    QuietStderr quiet;
    // Without a seed the solver draws from the C library's generator. Each
    // fit starts it from its initial state, as a fresh ostrafit worker
    // process does, so that with one thread a fit repeats itself and equals
    // ostrafit -n 1. With a seed every class draws from its own generator.
    std::srand(1);
    finished = fit_in_process(param, interrupted, weights);
    if (finished) result->model = model_from_class_weights(weights, Problem::D, names);
    reset_statics();
  }
  if (!finished) throw py::error_already_set();
  return py::make_tuple(result, warning);
}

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

py::list metrics(const Array<int32_t>& labels, const Array<int32_t>& y_indices,
                 const Array<int64_t>& y_indptr, const std::vector<int>& ks,
                 const std::vector<double>& inv_propensity) {
  const int64_t n = labels.shape(0);
  const int width = static_cast<int>(labels.shape(1));
  py::list out;
  for (const auto& [name, value] :
       ranking_metrics(labels.data(), n, width, y_indptr.data(), y_indices.data(), ks,
                       inv_propensity))
    out.append(py::make_tuple(name, value));
  return out;
}

}  // namespace

void bind_module(py::module_& m) {
  m.doc() = "The compiled half of the ostra package; use the package itself.";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const InputError& e) {
      PyErr_SetString(e.kind == InputErrorKind::file ? PyExc_OSError : PyExc_ValueError,
                      e.what());
    }
  });
  m.def("read_data", &read_data);
  m.def("is_label_name", [](const std::string& name) { return data_format::is_label_name(name); });
  m.def("fit", &fit);
  m.def("predict", &predict);
  m.def("weights", &weights);
  m.def("metrics", &metrics);
  m.def("inverse_propensity", [](const std::vector<int64_t>& counts, int64_t M, double a,
                                 double b) { return make_inverse_propensity(counts, M, a, b).by_label; });
  py::class_<Model, std::shared_ptr<Model>>(m, "Model")
      .def_static("load", &load_model, py::arg("path"))
      .def("save",
           [](const Model& self, const std::string& dir) {
             py::gil_scoped_release unlocked;
             writeModelDir(dir, self.model);
           })
      .def_property_readonly("label_names",
                             [](const Model& self) { return self.model.label_name_list; })
      .def_property_readonly("n_features",
                             [](const Model& self) { return std::max(self.model.D - 1, 0); })
      .def_property_readonly("n_classes", [](const Model& self) { return self.model.K; });
}

}  // namespace ostra

PYBIND11_MODULE(_ostra, m) { ostra::bind_module(m); }
