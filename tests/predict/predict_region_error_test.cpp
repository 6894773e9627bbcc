// An exception in one thread of a parallel region reaches the caller after
// the region, instead of ending the process.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "predict/region_error.h"

namespace ostra {

TEST(RegionError, FirstExceptionRethrownAfterTheRegionAndLaterWorkSkipped) {
  RegionError error;
  std::atomic<int> done{0};
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
  for (int i = 0; i < 400; ++i)
    error.run([&] {
      if (i == 3) throw std::bad_alloc();
      // Units slower than a throw, so that some are still to come.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++done;
    });
  EXPECT_THROW(error.rethrow(), std::bad_alloc);
  EXPECT_LT(done.load(), 399);  // the units after the failure are skipped

  RegionError quiet;
#pragma omp parallel for num_threads(4)
  for (int i = 0; i < 40; ++i) quiet.run([] {});
  EXPECT_NO_THROW(quiet.rethrow());
}

}  // namespace ostra
