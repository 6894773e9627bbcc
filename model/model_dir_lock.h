// The exclusive lock of a model directory: the file "lock" inside it, held
// with flock by the one writer of the directory (a training run, or a model
// being saved into it), so that two writers never mix their files. The
// system releases the lock when its descriptor closes, so a writer that
// dies leaves no stale lock.
#pragma once

#include <string>

namespace ostra {

// The file in the model directory whose exclusive lock a writer holds.
constexpr const char* kLockFile = "lock";

class ModelDirLock {
 public:
  ModelDirLock() = default;
  ~ModelDirLock();
  ModelDirLock(const ModelDirLock&) = delete;
  ModelDirLock& operator=(const ModelDirLock&) = delete;

  // Who holds a lock, as the line to a second writer names them.
  enum class Holder { training_run, model_writer };

  // Takes the lock on dir/lock (dir exists; the file is created when
  // missing) and writes into it who holds it. Returns "" on success, else
  // the line to report: the directory in use by another writer (named as
  // the holder wrote itself), or the system's reason.
  std::string take(const std::string& dir, Holder holder = Holder::training_run);
  // Holds the lock until the process ends: the descriptor is never closed.
  void keep_until_exit() { fd_ = -1; }

 private:
  int fd_ = -1;
};

}  // namespace ostra
