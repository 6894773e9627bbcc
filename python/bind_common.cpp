// The binding's shared guards and the thread-count rule.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "python/bind.h"
#include "io/machine.h"
#include "data/problem.h"

namespace ostra {

namespace {

// Held for the whole life of a ProblemStatics, so a second one waits in its constructor until the
// first is gone.
std::mutex statics_mutex;

void reset_statics() {
  Problem::D = -1;
  Problem::K = -1;
  Problem::label_name_list.clear();
  Problem::label_index_map.clear();
}

// Guards the depth and the saved buffer together; they must change as one.
std::mutex stderr_mutex;
int stderr_depth = 0;
std::streambuf* saved_stderr = nullptr;

}  // namespace

ProblemStatics::ProblemStatics() : lock_(statics_mutex) { reset_statics(); }

// The body runs before lock_ is destroyed, so the dictionary is emptied while still locked.
ProblemStatics::~ProblemStatics() { reset_statics(); }

QuietStderr::QuietStderr() {
  std::lock_guard<std::mutex> lock(stderr_mutex);
  // Only the step from 0 to 1 saves the buffer; a second, overlapping object would save the null
  // one, and the last one out could not restore the stream.
  if (stderr_depth++ == 0) saved_stderr = std::cerr.rdbuf(nullptr);
}

QuietStderr::~QuietStderr() {
  std::lock_guard<std::mutex> lock(stderr_mutex);
  if (--stderr_depth == 0) {
    std::cerr.rdbuf(saved_stderr);
    std::cerr.clear();
  }
}

int max_threads() { return max_num_thread(); }

int thread_count(int threads) {
  // With a limit of 8 and 12 usable CPUs, 0 gives 8, while asking for 9 is refused.
  if (threads < 0 || threads > max_threads())
    throw std::invalid_argument("threads must be an integer from 0 (every usable CPU) to " +
                                std::to_string(max_threads()) + ", not " + std::to_string(threads));
  // threads=0: the CPUs this process may run on.
  return threads == 0 ? std::min(std::max(1, usable_cpus()), max_threads()) : threads;
}

py::list to_python_strings(const std::vector<std::string>& strings, const char* errors) {
  py::list out;
  // The decoder returns a new reference, which is stolen so that it is not leaked.
  for (const std::string& s : strings)
    out.append(py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), errors)));
  return out;
}

}  // namespace ostra
