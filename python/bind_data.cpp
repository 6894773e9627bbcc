// Reading data files into the CSR arrays the package makes matrices of: our
// data format through the programs' reader, the repository's XC form through
// ostraprep's, and ostraprep's saved transform applied to rows.
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "python/bind.h"
#include "data/class_dictionary.h"
#include "data/data_format.h"
#include "data/distinct_classes.h"
#include "io/error.h"
#include "input/instance_reader.h"
#include "input/transform.h"
#include "data/problem.h"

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
    make_distinct(row_classes);
    out.y_indices.insert(out.y_indices.end(), row_classes.begin(), row_classes.end());
    out.y_indptr.push_back(static_cast<int64_t>(out.y_indices.size()));
  }
  return out;
}

// read_data's result before the Python half makes matrices of it, with the
// reader's warnings, which the Python half raises as warnings.
// Classes are numbered by first appearance after the names given, which
// keep their indices. Each call reads into a dictionary of its own, so
// that reads on several Python threads run at once without a lock.
py::tuple read_data(const std::string& path, const std::vector<std::string>& known_names) {
  CsrData csr;
  int64_t columns = 0;
  std::vector<std::string> names, notes;
  {
    py::gil_scoped_release unlocked;
    ClassDictionary classes;
    for (const std::string& name : known_names) {
      if (classes.find(name) >= 0)
        throw std::invalid_argument("label name " + name + " is given twice");
      classes.intern(name);
    }
    Problem problem;
    try {
      DataFileReader reader(path.c_str(), classes, false, false);
      while (reader.read_block(problem, std::numeric_limits<size_t>::max()) > 0) {
      }
      notes = reader.notes();
    } catch (const InputError& e) {
      // The programs print one refusal without the file's name; a caller
      // that reads several files needs it.
      const std::string message = e.what();
      if (message.find(path) != std::string::npos) throw;
      throw InputError(e.kind, "data file " + path + ": " + message);
    }
    csr = to_csr(problem);
    columns = std::max(classes.D - 1, 0);
    names = std::move(classes.names);
  }
  return py::make_tuple(to_array(std::move(csr.x_values)), to_array(std::move(csr.x_indices)),
                        to_array(std::move(csr.x_indptr)), csr.n, columns,
                        to_array(std::move(csr.y_indices)), to_array(std::move(csr.y_indptr)),
                        to_python_strings(names), to_python_strings(notes, "backslashreplace"));
}

// read_xc's result: X's rows (column = the file's own feature index), the
// header's D, Y's rows (column = the file's own label index, each once and
// ascending) and the header's L.
py::tuple read_xc(const std::string& path, const std::string& labels_path) {
  CsrData csr;
  long columns = 0, label_columns = 0;
  {
    py::gil_scoped_release unlocked;
    InputSpec input;
    input.form = InputForm::Xc;
    input.path = path;
    input.labels_path = labels_path;
    InstanceReader reader(input);
    columns = reader.header_features();
    label_columns = reader.header_labels();
    InputInstance instance;
    std::vector<int32_t> row_classes;
    while (reader.next(instance)) {
      for (const auto& [j, v] : instance.features) {
        csr.x_indices.push_back(j - 1);
        csr.x_values.push_back(v);
      }
      csr.x_indptr.push_back(static_cast<int64_t>(csr.x_indices.size()));
      // The reader hands the label indices on as the decimal names it writes.
      row_classes.clear();
      for_each_label(instance.labels, [&](const std::string& label) {
        row_classes.push_back(static_cast<int32_t>(std::stol(label)));
      });
      make_distinct(row_classes);
      csr.y_indices.insert(csr.y_indices.end(), row_classes.begin(), row_classes.end());
      csr.y_indptr.push_back(static_cast<int64_t>(csr.y_indices.size()));
      ++csr.n;
    }
  }
  return py::make_tuple(to_array(std::move(csr.x_values)), to_array(std::move(csr.x_indices)),
                        to_array(std::move(csr.x_indptr)), csr.n, columns,
                        to_array(std::move(csr.y_indices)), to_array(std::move(csr.y_indptr)),
                        label_columns);
}

// ostraprep's transform applied to CSR rows (column c = feature c + 1), as
// ostraprep --apply applies it to the lines of a file: new arrays of the
// same structure.
py::array_t<double> apply_transform_rows(const Transform& t, const Array<double>& x_values,
                                         const Array<int32_t>& x_indices,
                                         const Array<int64_t>& x_indptr) {
  const int64_t n = x_indptr.size() - 1;
  const int64_t* xp = x_indptr.data();
  const int32_t* xi = x_indices.data();
  const double* xv = x_values.data();
  std::vector<double> out(static_cast<size_t>(x_values.size()));
  {
    py::gil_scoped_release unlocked;
    RowScratch scratch;
    SparseVec row;
    for (int64_t i = 0; i < n; ++i) {
      row.clear();
      for (int64_t e = xp[i]; e < xp[i + 1]; ++e) row.emplace_back(xi[e] + 1, xv[e]);
      apply_transform(t, row, scratch);
      // The Python half refuses columns the transform would drop: the
      // structure stays X's.
      if (scratch.dropped > 0)
        throw std::invalid_argument("a column at or past the transform's features");
      for (size_t e = 0; e < row.size(); ++e) out[xp[i] + e] = row[e].second;
    }
  }
  return to_array(std::move(out));
}

// A transform fitted on CSR rows (column c = feature c + 1) as ostraprep
// fits one on the lines of a file: the document frequencies when tfidf,
// else only the count of rows. Its features are the matrix's columns + 1,
// so that it applies to any matrix of that width without dropping.
Transform fit_transform_rows(bool tfidf, bool l2, const Array<double>& x_values,
                             const Array<int32_t>& x_indices, const Array<int64_t>& x_indptr,
                             int64_t columns) {
  const int64_t n = x_indptr.size() - 1;
  const int64_t* xp = x_indptr.data();
  const int32_t* xi = x_indices.data();
  const double* xv = x_values.data();
  Transform t;
  t.tfidf = tfidf;
  t.l2 = l2;
  {
    py::gil_scoped_release unlocked;
    RowScratch scratch;
    SparseVec row;
    for (int64_t i = 0; i < n; ++i) {
      if (!tfidf) {
        ++t.N;
        continue;
      }
      row.clear();
      for (int64_t e = xp[i]; e < xp[i + 1]; ++e) row.emplace_back(xi[e] + 1, xv[e]);
      count_document(row, t, scratch);
    }
    t.features = columns + 1;
    compute_idf(t);
  }
  return t;
}

// idf of feature columns 0..columns-1 (feature c + 1).
py::array_t<double> idf_of_columns(const Transform& t, int64_t columns) {
  std::vector<double> out(static_cast<size_t>(columns));
  for (int64_t c = 0; c < columns; ++c) out[c] = idf_of(t, static_cast<int>(c + 1));
  return to_array(std::move(out));
}

}  // namespace

void bind_data(py::module_& m) {
  m.def("read_data", &read_data);
  m.def("is_label_name", [](const std::string& name) { return data_format::is_label_name(name); });
  m.def("read_xc", &read_xc);
  py::class_<Transform>(m, "Transform")
      .def_static("load", [](const std::string& path) { return load_transform(path); })
      .def_readonly("tfidf", &Transform::tfidf)
      .def_readonly("l2", &Transform::l2)
      .def_readonly("n_documents", &Transform::N)
      .def_readonly("features", &Transform::features)
      .def_static("fit", &fit_transform_rows)
      .def("idf", &idf_of_columns)
      .def("apply", &apply_transform_rows)
      .def("save",
           [](const Transform& t, const std::string& path) {
             py::gil_scoped_release unlocked;
             save_transform(t, path);
           })
      // Pickled as the lines of its file.
      .def(py::pickle(
          [](const Transform& t) {
            std::vector<std::pair<int64_t, int64_t>> df;
            for (size_t j = 0; j < t.df.size(); ++j)
              if (t.df[j] != 0) df.emplace_back(static_cast<int64_t>(j), t.df[j]);
            for (const auto& [j, count] : t.sparse_df) df.emplace_back(j, count);
            return py::make_tuple(t.tfidf, t.l2, t.N, t.features, df);
          },
          [](const py::tuple& state) {
            Transform t;
            t.tfidf = state[0].cast<bool>();
            t.l2 = state[1].cast<bool>();
            t.N = state[2].cast<int64_t>();
            t.features = state[3].cast<int64_t>();
            for (const auto& [j, count] :
                 state[4].cast<std::vector<std::pair<int64_t, int64_t>>>()) {
              if (j < 0 || j >= INT32_MAX || count < 1 ||
                  j < static_cast<int64_t>(t.df.size()))
                throw std::invalid_argument("a damaged transform state");
              t.df.resize(static_cast<size_t>(j) + 1, 0);
              t.df[static_cast<size_t>(j)] = count;
            }
            compute_idf(t);
            return t;
          }));
}

}  // namespace ostra
