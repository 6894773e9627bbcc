// Training in this process from CSR arrays: the rows become the trainer's
// Problem, the solver runs on OpenMP threads, Ctrl-C stops it between
// classes.
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "python/bind.h"
#include "data/csr_rows.h"
#include "model/class_weights.h"
#include "train/in_process_fit.h"
#include "data/problem.h"
#include "train/unbounded_rows.h"

namespace ostra {

namespace {

// X's and Y's rows as the reader gives them: the bias first, then the row's
// entries in their order, feature index = column + 1; Y's column c is the
// trainer's class position[c].
Problem training_rows(const Array<double>& x_values, const Array<int32_t>& x_indices,
                      const Array<int64_t>& x_indptr, const Array<int32_t>& y_indices,
                      const Array<int64_t>& y_indptr, const std::vector<int>& position) {
  const int64_t n = x_indptr.size() - 1;
  const int64_t* xp = x_indptr.data();
  const int32_t* xi = x_indices.data();
  const double* xv = x_values.data();
  const int64_t* yp = y_indptr.data();
  const int32_t* yi = y_indices.data();
  Problem train;
  train.N = static_cast<int>(n);
  train.data.reserve(n);
  train.labels.resize(n);
  // Every column is a feature of the training set: no upper bound.
  const CsrRows rows{n, xp, xi, xv};
  for (int64_t i = 0; i < n; ++i) {
    auto row = std::make_unique<SparseVec>();
    instance_of_row(rows, i, INT64_MAX, *row);
    train.data.push_back(std::move(row));
    for (int64_t e = yp[i]; e < yp[i + 1]; ++e) train.labels[i].push_back(position[yi[e]]);
  }
  return train;
}

// The sizes and class names of a training set, in the statics the solver
// reads.
void describe_classes(int64_t columns, const std::vector<std::string>& names) {
  Problem::D = static_cast<int>(columns + 1);
  Problem::K = static_cast<int>(names.size());
  Problem::label_name_list = names;
  for (int k = 0; k < Problem::K; ++k) Problem::label_index_map.emplace(names[k], k);
}

// Called by the calling thread between classes. Signals reach Python only
// through its main thread holding the lock: it looks at most every 20 ms.
// With a progress callable it calls progress(done, total, seconds) at most
// once every `every` seconds.
class BetweenClasses {
 public:
  // progress lives longer than this object: it is released under the
  // interpreter lock by the caller.
  BetweenClasses(const py::object& progress, double every, const std::atomic<size_t>& done,
                 size_t total)
      : progress_(progress),
        every_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(every))),
        done_(done),
        total_(total) {}

  bool operator()() {
    using std::chrono::steady_clock;
    const auto now = steady_clock::now();
    if (now - last_look_ < std::chrono::milliseconds(20)) return false;
    last_look_ = now;
    py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) return true;
    if (!progress_.is_none() && now - last_report_ >= every_) {
      last_report_ = now;
      const std::chrono::duration<double> elapsed = now - start_;
      // An exception in the callable stops the training as Ctrl-C does.
      try {
        progress_(done_.load(), total_, elapsed.count());
      } catch (py::error_already_set& e) {
        e.restore();
        return true;
      }
    }
    return false;
  }

 private:
  const py::object& progress_;
  std::chrono::steady_clock::duration every_;
  const std::atomic<size_t>& done_;
  size_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_look_ = start_;
  std::chrono::steady_clock::time_point last_report_ = start_;
};

// The model, and the trainer's warning line about instances the solver
// leaves out ("" when there are none), for the Python half to raise as a
// warning.
py::tuple fit(const Array<double>& x_values, const Array<int32_t>& x_indices,
              const Array<int64_t>& x_indptr, int64_t columns, const Array<int32_t>& y_indices,
              const Array<int64_t>& y_indptr, const std::vector<std::string>& names,
              const std::vector<int>& order, double l1,
              double cost, int threads, std::optional<std::uint64_t> seed,
              const py::object& progress, double progress_every) {
  const int64_t n = x_indptr.size() - 1;
  if (n > INT_MAX || columns > INT_MAX - 1 || static_cast<int64_t>(names.size()) > INT_MAX)
    throw std::invalid_argument(
        "the training set is too large (at most 2^31 - 1 rows, "
        "columns and classes)");
  // The trainer numbers the classes as ostrafit numbers those of the same
  // rows written to a data file (order[i]: the column of its class i), so
  // that seeded classes draw alike; the model keeps Y's column order.
  const int K = static_cast<int>(names.size());
  std::vector<int> position(names.size(), -1);
  if (order.size() != names.size())
    throw std::invalid_argument("the class order must name every class once");
  for (int i = 0; i < K; ++i) {
    if (order[i] < 0 || order[i] >= K || position[order[i]] >= 0)
      throw std::invalid_argument("the class order must name every class once");
    position[order[i]] = i;
  }
  std::vector<std::string> trainer_names(names.size());
  for (int i = 0; i < K; ++i) trainer_names[i] = names[order[i]];
  Param param;
  param.lambda = l1;
  param.cost = cost;
  param.num_thread = thread_count(threads);
  param.seed = seed;

  std::vector<SparseVec> weights;
  bool finished = false;
  std::string warning;
  auto result = std::make_shared<Model>();
  {
    py::gil_scoped_release unlocked;
    // Vantrel's set-up reads D, K and the class names from the process-wide
    // dictionary: one fit at a time.
    ProblemStatics statics;
    Problem train = training_rows(x_values, x_indices, x_indptr, y_indices, y_indptr, position);
    describe_classes(columns, trainer_names);
    param.train = &train;
    warning = unbounded_rows_warning(train);
    QuietStderr quiet;
    // Without a seed the solver draws from the C library's generator. Each
    // fit starts it from its initial state, as a fresh ostrafit worker
    // process does, so that with one thread a fit repeats itself and equals
    // ostrafit -n 1. With a seed every class draws from its own generator.
    std::srand(1);
    std::atomic<size_t> done{0};
    BetweenClasses between(progress, progress_every, done, names.size());
    finished = fit_in_process(param, std::ref(between), weights, &done);
    if (finished) {
      std::vector<SparseVec> by_column(names.size());
      for (int i = 0; i < K; ++i) by_column[order[i]] = std::move(weights[i]);
      result->model = model_from_class_weights(by_column, Problem::D, names);
    }
  }
  if (!finished) throw py::error_already_set();
  return py::make_tuple(result, warning);
}

}  // namespace

void bind_fit(py::module_& m) { m.def("fit", &fit); }

}  // namespace ostra
