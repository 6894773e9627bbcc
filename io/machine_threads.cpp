// The thread limit of io/machine.h, apart from machine.cpp because it needs
// the OpenMP runtime (the fuzz build compiles machine.cpp without it).
#include "io/machine.h"

#include <omp.h>

namespace ostra {

int max_num_thread() {
  const int runtime_limit = omp_get_thread_limit();
  return runtime_limit > 0 && runtime_limit < kMaxNumThread ? runtime_limit : kMaxNumThread;
}

}  // namespace ostra
