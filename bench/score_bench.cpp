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

#include "model_store.h"
#include "problem.h"
#include "scoring.h"

namespace {

long peakRssKb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long long writeModelDir(const std::string& dir, int K, int D, long weights, double bias_share) {
  std::filesystem::create_directories(dir);
  const int num_files = 4;
  {
    std::ofstream meta(dir + "/meta");
    meta << "nr_class " << K << "\nlabel ";
    for (int c = 0; c < K; ++c) meta << "L" << c << ' ';
    meta << "\nnr_feature " << D << "\nnum_files " << num_files << "\n";
  }
  std::vector<std::ofstream> files;
  for (int f = 0; f < num_files; ++f)
    files.emplace_back(dir + "/model." + std::to_string(f), std::ios::binary);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> feature(1, D - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::bernoulli_distribution has_bias(bias_share);
  const int per_class = static_cast<int>(weights / K);
  SparseVec w;
  std::unordered_set<int> used;
  // Classes in a shuffled order, as the dispatch would leave them.
  std::vector<int> order(K);
  for (int c = 0; c < K; ++c) order[c] = c;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < K; ++i) {
    w.clear();
    used.clear();
    if (has_bias(rng)) w.emplace_back(0, value(rng) - 1.0);
    while (static_cast<int>(used.size()) < per_class) {
      const int j = feature(rng);
      if (used.insert(j).second) w.emplace_back(j, value(rng));
    }
    const int32_t c = order[i];
    std::ofstream& out = files[i % num_files];
    out.write(reinterpret_cast<const char*>(&c), sizeof c);
    out << w;
  }
  for (auto& f : files) f.close();
  long long bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) bytes += e.file_size();
  return bytes;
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

int main(int argc, char** argv) {
  const int K = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int D = argc > 2 ? std::atoi(argv[2]) : 100000;
  const long weights = argc > 3 ? std::atol(argv[3]) : 3000000;
  const int N = argc > 4 ? std::atoi(argv[4]) : 100000;
  const double bias_share = argc > 5 ? std::atof(argv[5]) : 0.05;
  const int cores = argc > 6 ? std::atoi(argv[6]) : omp_get_num_procs();
  const std::string dir = std::string(argc > 7 ? argv[7] : "/tmp/ostra_score_bench") + "/model_dir.bench";
  if (K < 1 || D < 2 || weights < K || N < 1 || cores < 1) {
    std::cerr << "bench_score [K] [D] [weights] [N] [bias_share] [threads] [dir]" << std::endl;
    return 1;
  }

  const long long disk = writeModelDir(dir, K, D, weights, bias_share);
  const long rss0 = peakRssKb();
  const double l0 = omp_get_wtime();
  const StaticModel model = readModel(dir.c_str(), true);
  const double load = omp_get_wtime() - l0;
  const long rss1 = peakRssKb();
  long stored = 0;
  for (const auto& list : model.w) stored += static_cast<long>(list.size());

  std::mt19937 rng(5);
  std::uniform_int_distribution<int> feature(1, D - 1), label(0, K - 1), nlabels(1, 3);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  Problem test;
  Problem::label_name_list = model.label_name_list;  // test names = model names
  for (int i = 0; i < N; ++i) {
    auto x = std::make_unique<SparseVec>(SparseVec{{0, 1.0}});
    for (int f = 0; f < 20; ++f) x->emplace_back(feature(rng), value(rng));
    test.data.push_back(std::move(x));
    std::vector<int> y;
    for (int l = nlabels(rng); l > 0; --l) y.push_back(label(rng));
    test.labels.push_back(y);
  }
  test.N = N;

  double h1 = 0, hc = 0;
  const ScoringIndex index = make_scoring_index(model);
  const double t1 = scoreRun(index, test, 1, &h1);
  const double tc = scoreRun(index, test, cores, &hc);
  if (h1 != hc) std::cerr << "hit counts differ between runs: " << h1 << " vs " << hc << std::endl;

  std::cout << "model: K=" << K << " D=" << D << " stored weights=" << stored
            << " bias weights=" << model.w[0].size() << "\n"
            << "load: " << load << " s, " << disk / 1e6 << " MB on disk, peak RSS +"
            << (rss1 - rss0) / 1e3 << " MB (" << (rss1 - rss0) * 1e3 / disk
            << " x disk)\n"
            << "score N=" << N << ": 1 thread " << N / t1 << " inst/s, " << cores
            << " threads " << N / tc << " inst/s, scaling " << t1 / tc << " (ideal " << cores
            << ")\n";
  std::filesystem::remove_all(dir);
  return 0;
}
