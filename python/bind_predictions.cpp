// Prediction files as ostrapredict -o writes them, from N x k arrays of
// classes and scores: the same line text and the same output file (a
// temporary name renamed when complete).
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "python/bind.h"
#include "io/error.h"
#include "predict/prediction_sink.h"
#include "predict/prediction_text.h"

namespace ostra {

namespace {

void write_lines(const std::string& path, const int32_t* lp, const double* sp, int64_t n,
                 int64_t k, const std::vector<std::string>& texts, const std::string& header);

// labels[i][r] indexes texts (-1 ends a row's list); header is the xc
// form's first line without its newline, or empty for the names form.
void write_predictions(const std::string& path, const Array<int32_t>& labels,
                       const Array<double>& scores, const std::vector<std::string>& texts,
                       const std::string& header) {
  const int64_t n = labels.ndim() == 2 ? labels.shape(0) : 0;
  const int64_t k = labels.ndim() == 2 ? labels.shape(1) : 0;
  const int32_t* lp = labels.data();
  const double* sp = scores.data();
  py::gil_scoped_release unlocked;
  // The sink names the file in its refusals: raised as OSError.
  try {
    write_lines(path, lp, sp, n, k, texts, header);
  } catch (const std::runtime_error& e) {
    throw InputError(InputErrorKind::file, e.what());
  }
}

void write_lines(const std::string& path, const int32_t* lp, const double* sp, int64_t n,
                 int64_t k, const std::vector<std::string>& texts, const std::string& header) {
  PredictionSink sink(path, !header.empty());
  std::vector<ScoredClass> top;
  std::string line;
  for (int64_t i = 0; i < n; ++i) {
    top.clear();
    for (int64_t r = 0; r < k && lp[i * k + r] >= 0; ++r)
      top.push_back({lp[i * k + r], sp[i * k + r]});
    line.clear();
    append_prediction_line(line, top, texts);
    line.push_back('\n');
    sink.write(line);
  }
  sink.finish(header.empty() ? std::string() : header + "\n");
}

}  // namespace

void bind_predictions(py::module_& m) { m.def("write_predictions", &write_predictions); }

}  // namespace ostra
