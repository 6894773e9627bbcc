// The last step of every program's frame: a failure becomes one line on
// standard error and status 1, never a crash.
#pragma once

#include <iostream>
#include <new>
#include <stdexcept>

namespace ostra {

// Runs work() and returns 0, or 1 after one line: an allocation failure as
// "<oom_prefix>out of memory while <stage>" (stage is read when the failure
// is caught, so work may move it on), any other exception as its message,
// which names the file and line where there is one.
template <class Work>
int guarded_run(const char* oom_prefix, const char* const& stage, Work work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    std::cerr << oom_prefix << "out of memory while " << stage << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace ostra
