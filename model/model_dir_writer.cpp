// Writes a loaded model back as a binary model directory with one model file:
// the meta file, then model.0 holding one record per class in class order.
// Each file is written under a temporary name in the directory and renamed,
// so a failed write leaves no half-written file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "input_error.h"
#include "model_dir_lock.h"
#include "model_store.h"
#include "temporary_file.h"

namespace ostra {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what, int err) {
  throw InputError(InputErrorKind::file,
                   path + ": " + what + " (" + std::strerror(err) + ")");
}

template <typename Fill>
void write_atomically(const std::string& path, Fill fill) {
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = create_temporary_file(temp);
  if (fd < 0) fail(path, "cannot be created", errno);
  ::close(fd);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    fill(out);
    out.close();
    if (!out) {
      const int err = errno;
      std::remove(temp.c_str());
      fail(path, "cannot be written", err);
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    fail(path, "cannot be renamed into place", err);
  }
}

}  // namespace

void writeModelDir(const std::string& dir, const StaticModel& model) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    fail(dir, "cannot be created", errno);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail(dir, "is not a directory", ENOTDIR);
  // A training run writing into the directory holds its lock: files of two
  // models must never mix.
  ModelDirLock lock;
  if (const std::string fault = lock.take(dir); !fault.empty())
    throw InputError(InputErrorKind::file, fault);

  // The records are per class; the model holds per-feature lists.
  std::vector<SparseVec> by_class(model.K);
  for (int j = 0; j < model.D; ++j)
    for (const auto& [c, v] : model.w[j]) by_class[c].emplace_back(j, v);
  write_atomically(dir + "/model.0", [&](std::ostream& out) {
    for (int k = 0; k < model.K; ++k) writeRecord(out, k, by_class[k]);
  });
  // The meta file last: a directory whose meta file is in place is complete.
  write_atomically(dir + "/meta", [&](std::ostream& out) {
    writeMetaText(out, model.K, model.label_name_list, model.D, 1);
  });
}

}  // namespace ostra
