// The solver's set-up on a training file: the file read once, then the
// solver object built again and again on T threads, with the median time.
// Two builds of it, run in turn, compare two versions of the set-up.
//
//   bench_setup FILE [threads (14)] [rounds (5)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <omp.h>

#include "data/parallel_reader.h"
#include "data/problem.h"
#include "solver/param.h"
#include "solver/vantrel.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_setup FILE [threads] [rounds]\n");
    return 2;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 14;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  ostra::Problem train;
  ostra::read_data_parallel(argv[1], train, ostra::Problem::process_classes, true, false,
                            threads);
  ostra::Param param;
  param.train = &train;
  param.num_thread = threads;
  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = omp_get_wtime();
    ostra::Vantrel solver(&param);
    seconds.push_back(omp_get_wtime() - t0);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("N %d, D %d, K %d, %d threads: set-up median %.3f s (min %.3f, %d rounds)\n",
              train.N, ostra::Problem::D, ostra::Problem::K, threads, seconds[seconds.size() / 2],
              seconds.front(), rounds);
  return 0;
}
