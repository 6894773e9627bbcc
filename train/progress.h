// The trainer's progress lines: classes finished of the total, the rate,
// elapsed time and time left, printed every few seconds by a thread of its
// own on the error stream, each line in one write.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ostra {

class Progress {
 public:
  // Starts printing every `seconds` (none when 0) for a run of total
  // classes of which done are finished already (kept by a resumed run).
  Progress(double seconds, long total, long done);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Counts n more finished classes; any thread may call it.
  void add(long n) { finished_.fetch_add(n); }
  long finished() const { return finished_.load(); }
  // Stops the printing thread; the destructor does it too.
  void stop();
  // Seconds since construction.
  double elapsed() const;

 private:
  void print_line() const;

  long total_;
  long done_at_start_;
  std::atomic<long> finished_;
  double start_;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread printer_;
};

// "3.2 s", "4 min 05 s", "2 h 03 min": a duration for a person.
std::string duration_text(double seconds);

// The closing line: classes, weights, weights per class, bytes on disk, time.
std::string summary_line(long classes, long long weights, long long bytes, double seconds);

}  // namespace ostra
