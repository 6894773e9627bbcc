// What the binding's parts share: the array types, handing a vector to
// numpy, the model object, the guard of the process-wide class dictionary
// the solver reads, the quiet standard error and the thread-count rule.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <iostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/model_store.h"

namespace ostra {

namespace py = pybind11;

// A numpy array of T, converted to a contiguous copy when it is not one.
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Hands v to numpy without copying; the array owns it.
template <typename T>
py::array_t<T> to_array(std::vector<T>&& v) {
  auto owned = std::make_unique<std::vector<T>>(std::move(v));
  std::vector<T>* raw = owned.get();
  py::capsule free_when_done(raw, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  owned.release();
  return py::array_t<T>(static_cast<py::ssize_t>(raw->size()), raw->data(), free_when_done);
}

// Strings of the files as Python str. names: class names, whose bytes
// that are not UTF-8 become lone surrogates (surrogateescape) and encode
// back to the same bytes; otherwise ("backslashreplace", for messages)
// such bytes are shown as \xNN.
py::list to_python_strings(const std::vector<std::string>& strings,
                           const char* errors = "surrogateescape");

// A trained or loaded model.
struct Model {
  StaticModel model;
};

// The solver's set-up reads the training set's sizes and class names from
// the process-wide class dictionary (the Problem statics), so one fit at a
// time may use it. While a guard lives, its caller alone uses it, and it
// starts and ends empty however the caller leaves. Reading data files needs
// no guard: each read fills a dictionary of its own.
class ProblemStatics {
 public:
  ProblemStatics();
  ~ProblemStatics();
  ProblemStatics(const ProblemStatics&) = delete;
  ProblemStatics& operator=(const ProblemStatics&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

// Keeps the library's progress lines (loader dots, per-class solver lines)
// off a Python session's standard error while any of these objects lives;
// calls from several Python threads may overlap, so the first one in
// silences the stream and the last one out restores it.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

// The most threads a fit or a ranking may use: the programs' limit, or the
// OpenMP runtime's when lower.
int max_threads();
// The OpenMP threads asked for: 0 means every CPU the process may use;
// below 0 or above max_threads() is refused with std::invalid_argument.
int thread_count(int threads);

void bind_data(py::module_& m);
void bind_fit(py::module_& m);
void bind_model(py::module_& m);
void bind_metrics(py::module_& m);
void bind_predictions(py::module_& m);

}  // namespace ostra
