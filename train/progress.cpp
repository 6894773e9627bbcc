/*
 * A printer thread wakes at a fixed interval and turns the shared atomic count into a rate and a
 * time left. The mutex and condition variable serve only the stop flag, so counting never waits
 * for printing. Stopping joins the printer, so no progress line appears after it returns.
 */
#include "train/progress.h"

#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace ostra {

std::string duration_text(double seconds) {
  char text[64];
  if (!std::isfinite(seconds) || seconds < 0) return "?";
  const long s = std::lround(seconds);
  // The later branches use the rounded s, so 3599.6 becomes 3600 and reads "1 h 00 min", not "60
  // min 00 s".
  if (seconds < 60)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else if (s < 3600)
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s / 60 % 60);
  return text;
}

std::string summary_line(long classes, long long weights, long long bytes, double seconds) {
  char text[256];
  std::snprintf(text, sizeof text,
                "summary: %ld classes, %lld weights (%.1f per class), %.1f MB on disk, %s\n",
                classes, weights, classes > 0 ? static_cast<double>(weights) / classes : 0.0,
                static_cast<double>(bytes) / 1e6, duration_text(seconds).c_str());
  return text;
}

Progress::Progress(double seconds, long total, long done)
    : total_(total), done_at_start_(done), finished_(done), start_(omp_get_wtime()) {
  if (seconds <= 0) return;
  printer_ = std::thread([this, seconds] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate ignores spurious wakeups and ends the loop at once on a stop; only a timeout
    // prints.
    while (
        !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; }))
      print_line();
  });
}

Progress::~Progress() { stop(); }

void Progress::stop() {
  {
    // Setting the flag under the lock keeps the notify from falling between the printer's check
    // and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Not joinable when printing is off or an earlier stop has joined it, so repeated calls in
  // sequence are harmless.
  if (printer_.joinable()) printer_.join();
}

double Progress::elapsed() const { return omp_get_wtime() - start_; }

void Progress::print_line() const {
  const long finished = finished_.load();
  const double seconds = elapsed();
  const double rate = static_cast<double>(finished - done_at_start_) / seconds;
  // Classes kept by a resume don't count towards the rate; until one finishes, NAN makes the time
  // left "?".
  const double left = rate > 0 ? static_cast<double>(total_ - finished) / rate : NAN;
  char text[256];
  std::snprintf(text, sizeof text,
                "progress: %ld/%ld classes (%.1f%%), %.1f classes/s, elapsed %s, left %s\n",
                finished, total_, total_ > 0 ? 100.0 * finished / total_ : 100.0, rate,
                duration_text(seconds).c_str(), duration_text(left).c_str());
  std::cerr << text << std::flush;
}

}  // namespace ostra
