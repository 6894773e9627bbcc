// The one frame of every program's main: a failure becomes one line on
// standard error and status 1, never a crash.
#pragma once

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace ostra {

// The default report: the line on standard error.
inline void print_error_line(const std::string& line, bool /*out_of_memory*/) {
  std::cerr << line << std::endl;
}

// Runs work() and returns its status (0 for a work that returns nothing),
// or 1 after one line given to report(line, out_of_memory): an allocation
// failure as
// "<oom_prefix>out of memory while <stage>" (stage is read when the failure
// is caught, so work may move it on), any other exception as its message,
// which names the file and line where there is one. A report that does not
// return (the trainer's, which ends every process of the job) ends there.
template <class Work, class Report = void (*)(const std::string&, bool)>
int guarded_run(const char* oom_prefix, const char* const& stage, Work work,
                Report report = print_error_line) {
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      return 0;
    } else {
      return work();
    }
  } catch (const std::bad_alloc&) {
    report(std::string(oom_prefix) + "out of memory while " + stage, true);
  } catch (const std::exception& e) {
    report(e.what(), false);
  }
  return 1;
}

}  // namespace ostra
