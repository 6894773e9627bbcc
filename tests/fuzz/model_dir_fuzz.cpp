// Fuzz target: any bytes as a binary model directory for readModel.
//
// The input is cut at every occurrence of the separator "@@@@": the first
// piece becomes the meta file, the following pieces model.0, model.1 and so
// on (at most kMaxFiles; model files the meta file announces beyond those
// pieces do not exist). readModel(dir, true) must either reject the
// directory (an InputError whose message line names one of its files, or the
// directory itself when a class has no record) or return exactly the model
// that a plain reading of the format gives, with the warning for a directory
// without a run record.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/model_reference.h"
#include "model/run_record.h"

namespace ostra {

using namespace fuzz_support;

namespace {
constexpr size_t kMaxFiles = 16;
const char kSeparator[] = "@@@@";
}  // namespace

int fuzz_one_input(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (size_t pos = 0;;) {
    const size_t at = bytes.find(kSeparator, pos);
    pieces.push_back(bytes.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos || pieces.size() == kMaxFiles + 1) break;
    pos = at + sizeof kSeparator - 1;
  }
  const std::string meta = pieces[0];
  const std::vector<std::string> files(pieces.begin() + 1, pieces.end());
  const RefModel want = ref_binary(meta, files);
  if (want.too_large) return 0;

  const std::string dir = scratch_dir() + "/model_dir.fuzz";
  static bool made = false;
  if (!made && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) defect("cannot create " + dir);
  made = true;
  write_file(dir + "/meta", reinterpret_cast<const uint8_t*>(meta.data()), meta.size());
  for (size_t f = 0; f < kMaxFiles; ++f) {
    const std::string name = dir + "/model." + std::to_string(f);
    if (f < files.size())
      write_file(name, reinterpret_cast<const uint8_t*>(files[f].data()), files[f].size());
    else
      unlink(name.c_str());
  }

  StaticModel got;
  const Outcome run = run_capturing([&] { got = readModel(dir.c_str(), true); });
  const std::string& output = run.output;
  if (run.rejected) {
    if (!want.rejected) defect("a valid model directory was rejected: " + run.message);
    check_rejection(run, {dir + "/meta", dir + "/model.", dir + ":"});
    return 0;
  }
  if (want.rejected) defect("a damaged model directory was accepted");
  // The directory has no run record, so a sound one loads with the warning.
  if (output !=
      "num_model_files=" + std::to_string(want.num_files) + "\n" + unrecorded_warning(dir))
    defect("unexpected output: [" + output + "]");
  check_same_model(got, want);
  return 0;
}

}  // namespace ostra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return ostra::fuzz_one_input(data, size);
}
