// Fuzz target: any bytes as a readable text model for readModel.
//
// readModel(file, false) must either reject the file (an InputError, a message
// line naming it) or return exactly the model that a plain reading of the
// format gives, with one progress dot per step and a line end.
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/model_reference.h"

namespace ostra {

using namespace fuzz_support;

int fuzz_one_input(const uint8_t* data, size_t size) {
  const RefModel want = ref_text(std::string(reinterpret_cast<const char*>(data), size));
  if (want.too_large) return 0;
  const std::string path = scratch_dir() + "/model.txt";
  write_file(path, data, size);

  StaticModel got;
  const Outcome run = run_capturing([&] { got = readModel(path.c_str(), false); });
  const std::string& output = run.output;
  if (run.rejected) {
    if (!want.rejected) defect("a valid text model was rejected: " + run.message);
    check_rejection(run, {path});
    return 0;
  }
  if (want.rejected) defect("a damaged text model was accepted");
  check_same_model(got, want);
  // Dots only, then the line end: the progress output must not depend on
  // anything but D.
  if (output.empty() || output.back() != '\n' || output.find_first_not_of('.') != output.size() - 1)
    defect("unexpected output: [" + output + "]");
  return 0;
}

}  // namespace ostra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ostra::fuzz_one_input(data, size);
}
