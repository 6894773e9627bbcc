// Writes a loaded model back as a binary model directory with one model file:
// the meta file, then model.0 holding one record per class in class order.
// Each file is written under a temporary name in the directory and renamed,
// so a failed write leaves no half-written file behind.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/error.h"
#include "model/class_weights.h"
#include "model/model_dir_lock.h"
#include "model/model_store.h"
#include "io/output_file.h"
#include "model/run_record.h"

namespace ostra {

namespace {

void word_failure(const OutputFailure& f) {
  const char* what = "cannot be written";
  if (f.step == OutputStep::create || f.step == OutputStep::open ||
      f.step == OutputStep::spool_create)
    what = "cannot be created";
  else if (f.step == OutputStep::rename)
    what = "cannot be renamed into place";
  refuse(InputErrorKind::file, f.path, "{} ({})", what, std::strerror(f.err));
}

}  // namespace

void write_file_atomically(const std::string& path,
                           const std::function<void(std::ostream&)>& fill) {
  OutputOptions options;
  options.wording = word_failure;
  OutputFile out(path, options);
  fill(out.stream());
  out.commit();
}

void writeModelDir(const std::string& dir, const StaticModel& model) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    refuse(InputErrorKind::file, dir, "cannot be created ({})", std::strerror(errno));
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    refuse(InputErrorKind::file, dir, "is not a directory ({})", std::strerror(ENOTDIR));
  // A training run writing into the directory holds its lock: files of two
  // models must never mix.
  ModelDirLock lock;
  if (const std::string fault = lock.take(dir, ModelDirLock::Holder::model_writer); !fault.empty())
    throw InputError(InputErrorKind::file, fault);

  // The run record says "open" while the files change and "closed", with
  // their checksums, once they are all in place.
  RunRecord record;
  record.run = new_run_id();
  record.files = 1;
  write_run_record(dir, record);

  // The records are per class; the model holds per-feature lists.
  const std::vector<SparseVec> by_class = class_weights(model);
  write_file_atomically(dir + "/model.0", [&](std::ostream& out) {
    for (int k = 0; k < model.K; ++k) writeRecord(out, k, by_class[k]);
  });
  // The meta file last: a directory whose meta file is in place is complete.
  write_file_atomically(dir + "/meta", [&](std::ostream& out) {
    writeMetaText(out, model.K, model.label_name_list, model.D, 1);
  });
  close_run_record(dir, record);
  write_run_record(dir, record);
}

}  // namespace ostra
