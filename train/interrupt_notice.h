// The one line a training run leaves when it is interrupted (Ctrl-C, or the
// SIGTERM a launcher sends its processes): how far it got and how to go on.
// The signal then ends the process as it would have without the line.
#pragma once

#include <string>

#include "train/progress.h"

namespace ostra {

// Rank 0, while the classes are trained: SIGINT and SIGTERM print
// "interrupted: N of K classes done; the same command with -r resumes DIR".
// A signal ignored when the run started (a background job's SIGINT, nohup)
// stays ignored. The destructor puts the earlier handlers back.
class InterruptNotice {
 public:
  InterruptNotice(const Progress& progress, long total, const std::string& model_dir);
  ~InterruptNotice();
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;
};

}  // namespace ostra
