// Ending the whole training run on a fault that leaves the model unusable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include "train/world.h"

namespace ostra {

// The system's reason for errno value err, e.g. "No space left on device".
// Safe to call from several threads at once (unlike strerror).
inline std::string reason(int err) {
  if (err == 0) return "unknown error";
  return std::error_code(err, std::generic_category()).message();
}

// Prints line on the error stream and ends the run with status 1: under a
// running MPI job every process is taken down (MPI_Abort), so no rank is
// left waiting for a message that will never come; outside MPI (one process,
// unit tests, before start-up) the process simply exits. When several threads of a
// process fail at once (a full disk), only the first reports and aborts:
// concurrent MPI_Abort calls can crash inside the MPI library. The others
// wait for the end of the process.
[[noreturn]] inline void end_run(const std::string& line) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true))
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  std::cerr << line + "\n" << std::flush;
  abort_world();
  std::exit(1);
}

}  // namespace ostra
