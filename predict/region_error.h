// An exception thrown inside an OpenMP parallel region may not leave it: the
// runtime would call std::terminate. Each thread's work runs through
// RegionError::run, which keeps the first exception; the caller rethrows it
// after the region, and the other threads skip the work still to come.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace ostra {

class RegionError {
 public:
  // Runs work unless an earlier call failed; keeps its exception.
  template <class Work>
  void run(Work&& work) noexcept {
    if (failed_.load(std::memory_order_relaxed)) return;
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!first_) first_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }
  // Outside the region: throws the first exception kept, if any.
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr first_;
};

}  // namespace ostra
