// The compiled half of the Python package `ostra`: thin wrappers that hand
// contiguous numpy arrays to the reader, the in-process trainer, the
// ranking and the metrics, and hand their results back as arrays. Checks of
// types and shapes are made by the package's Python half before it calls in.
#include <string>

#include "python/bind.h"
#include "io/error.h"
#include "io/version.h"

namespace ostra {

namespace {

void translate_input_errors() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const InputError& e) {
      // A message may quote bytes of a damaged file that are not UTF-8:
      // they are escaped rather than lost with the whole message.
      const std::string text = e.what();
      py::object message = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
      PyErr_SetObject(e.kind == InputErrorKind::file ? PyExc_OSError : PyExc_ValueError,
                      message.ptr());
    }
  });
}

}  // namespace

void bind_module(py::module_& m) {
  m.doc() = "The compiled half of the ostra package; use the package itself.";
  translate_input_errors();
  m.def("max_threads", &max_threads);
  m.def("version", &version);
  bind_data(m);
  bind_fit(m);
  bind_model(m);
  bind_metrics(m);
  bind_predictions(m);
}

}  // namespace ostra

PYBIND11_MODULE(_ostra, m) { ostra::bind_module(m); }
