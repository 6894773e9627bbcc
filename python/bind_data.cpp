// Reading data files into the CSR arrays the package makes matrices of.
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bind.h"
#include "input_error.h"
#include "problem.h"

namespace ostra {

namespace {

// The CSR arrays of a read data set: X's rows without the bias (column =
// feature - 1) and Y's rows, each class once and ascending.
struct CsrData {
  std::vector<int64_t> x_indptr{0}, y_indptr{0};
  std::vector<int32_t> x_indices, y_indices;
  std::vector<double> x_values;
  int64_t n = 0;
};

CsrData to_csr(const Problem& problem) {
  CsrData out;
  out.n = problem.N;
  std::vector<int32_t> row_classes;
  for (int64_t i = 0; i < out.n; ++i) {
    for (const auto& [j, v] : *problem.data[i]) {
      out.x_indices.push_back(j - 1);
      out.x_values.push_back(v);
    }
    out.x_indptr.push_back(static_cast<int64_t>(out.x_indices.size()));
    // A label written twice is one 1 in the label matrix.
    row_classes.assign(problem.labels[i].begin(), problem.labels[i].end());
    std::sort(row_classes.begin(), row_classes.end());
    row_classes.erase(std::unique(row_classes.begin(), row_classes.end()), row_classes.end());
    out.y_indices.insert(out.y_indices.end(), row_classes.begin(), row_classes.end());
    out.y_indptr.push_back(static_cast<int64_t>(out.y_indices.size()));
  }
  return out;
}

// read_data's result before the Python half makes matrices of it.
// Classes are numbered by first appearance after the names given, which
// keep their indices.
py::tuple read_data(const std::string& path, const std::vector<std::string>& known_names) {
  CsrData csr;
  int64_t columns = 0;
  std::vector<std::string> names;
  {
    py::gil_scoped_release unlocked;
    ProblemStatics statics;
    for (const std::string& name : known_names)
      if (!Problem::label_index_map
               .emplace(name, static_cast<int>(Problem::label_index_map.size()))
               .second)
        throw std::invalid_argument("label name " + name + " is given twice");
    Problem::label_name_list = known_names;
    Problem problem;
    try {
      readData(path.c_str(), problem, false);
    } catch (const InputError& e) {
      // The programs print one refusal without the file's name; a caller
      // that reads several files needs it.
      const std::string message = e.what();
      if (message.find(path) != std::string::npos) throw;
      throw InputError(e.kind, "data file " + path + ": " + message);
    }
    csr = to_csr(problem);
    columns = std::max(Problem::D - 1, 0);
    names = Problem::label_name_list;
  }
  return py::make_tuple(to_array(std::move(csr.x_values)), to_array(std::move(csr.x_indices)),
                        to_array(std::move(csr.x_indptr)), csr.n, columns,
                        to_array(std::move(csr.y_indices)), to_array(std::move(csr.y_indptr)),
                        names);
}

}  // namespace

void bind_data(py::module_& m) { m.def("read_data", &read_data); }

}  // namespace ostra
