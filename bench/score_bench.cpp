// Scoring throughput with one thread and with every core, model load time and
// the loaded model's peak memory against its size on disk.
//
//   bench_score [K] [D] [weights] [N] [bias_share] [threads] [dir]
//   (defaults: 100000 100000 3000000 100000 0.05 all-cores /tmp/ostra_score_bench)
//
// Writes a binary model directory with K classes, D features and about
// `weights` stored weights spread over four model files (a share bias_share of
// the classes also has a bias weight), loads it with readModel, builds N test
// instances of 20 random features and 1..3 labels in memory, and scores them
// in one run with 1 thread and with `threads` (default omp_get_num_procs()).
#include <climits>
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "model/model_store.h"
#include "data/problem.h"
#include "predict/scoring.h"
#include "bench/synthetic.h"

namespace ostra {

namespace {

long peakRssKb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double scoreRun(const ScoringIndex& index, const Problem& test, int threads, double* hits1) {
  ScoringTables tables = make_scoring_tables(threads, index.model->K);
  const double t0 = omp_get_wtime();
  score_test_set(index, test, tables);
  const double t1 = omp_get_wtime();
  std::cerr << std::endl;
  double h = 0;
  for (const ThreadHits& e : tables.hit_count) h += e.hits[0];
  *hits1 = h;
  return t1 - t0;
}

}  // namespace

const char kUsage[] = "bench_score [K] [D] [weights] [N] [bias_share] [threads] [dir]\n";

int run_main(const cli::Positional& a) {
  const int K = static_cast<int>(a.whole(0, "K", 100000, 1, INT_MAX));
  const int D = static_cast<int>(a.whole(1, "D", 100000, 2, INT_MAX));
  const long weights = static_cast<long>(a.whole(2, "weights", 3000000, K, LONG_MAX));
  const int N = static_cast<int>(a.whole(3, "N", 100000, 1, INT_MAX));
  const double bias_share = a.number(4, "bias_share", 0.05, 0, 1);
  const int cores = a.threads(5, "threads", omp_get_num_procs());
  const std::string dir = a.text(6, "/tmp/ostra_score_bench") + "/model_dir.bench";

  const long long disk = write_synthetic_model_dir(dir, K, D, weights, bias_share);
  const long rss0 = peakRssKb();
  const double l0 = omp_get_wtime();
  const StaticModel model = readModel(dir.c_str(), true);
  const double load = omp_get_wtime() - l0;
  const long rss1 = peakRssKb();
  const long stored = static_cast<long>(model.w.entries());

  const Problem test = makeTestSet(model, D, N);

  double h1 = 0, hc = 0;
  const ScoringIndex index = make_scoring_index(model);
  const double t1 = scoreRun(index, test, 1, &h1);
  const double tc = scoreRun(index, test, cores, &hc);
  if (h1 != hc) std::cerr << "hit counts differ between runs: " << h1 << " vs " << hc << std::endl;

  std::cout << "model: K=" << K << " D=" << D << " stored weights=" << stored
            << " bias weights=" << model.w[0].size() << "\n"
            << "load: " << load << " s, " << disk / 1e6 << " MB on disk, peak RSS +"
            << (rss1 - rss0) / 1e3 << " MB (" << (rss1 - rss0) * 1e3 / disk << " x disk)\n"
            << "score N=" << N << ": 1 thread " << N / t1 << " inst/s, " << cores << " threads "
            << N / tc << " inst/s, scaling " << t1 / tc << " (ideal " << cores << ")\n";
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_score", ostra::kUsage, true}, 7, argc, argv,
                                    ostra::run_main);
}
