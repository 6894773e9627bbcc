// Scoring of a test file against a model the trainer wrote: what the
// instances touch and what each scoring path costs per touched entry.
//
//   bench_score_model TEST MODEL_DIR [threads] [k] [rounds]
//   (defaults: all cores, k = 5, 3 rounds)
//
// Prints the model's size, the mean entries and distinct classes an instance
// touches besides the bias, the share of instances the dense path takes, then
// for the sparse path alone, the dense path alone and the chosen mix, on one
// thread: the best of `rounds` runs (the thread's processor time) in
// instances per second and nanoseconds per touched entry (bias entries not
// counted); and the chosen mix on
// `threads` threads with its scaling. The three give the same rankings; the
// tool checks it and says when they do not.
#include <climits>
#include <omp.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "io/error.h"
#include "model/model_store.h"
#include "data/problem.h"
#include "predict/scoring.h"

namespace ostra {

namespace {

enum class Path { sparse, dense, chosen };

// Seconds to rank every instance of test on `threads` threads; the rankings
// go to top (one list per instance).
double run(const ScoringIndex& index, const Problem& test, int k, Path path, int threads,
           std::vector<std::vector<ScoredClass>>& top) {
  top.assign(test.N, {});
  // One thread is timed by its own processor time, which other work on a
  // shared machine inflates far less than the wall clock; more by the wall.
  const auto now = [threads] {
    if (threads > 1) return omp_get_wtime();
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  const double t0 = now();
#pragma omp parallel num_threads(threads)
  {
    ScoringScratch scratch = make_scoring_scratch(index.model->K);
#pragma omp for schedule(dynamic, kScoringChunk)
    for (int i = 0; i < test.N; ++i) {
      const SparseVec& x = *test.data[i];
      if (path == Path::sparse || (path == Path::dense && !index.every_class_biased))
        top_k_sparse(index, x, k, scratch, top[i]);
      else if (path == Path::dense)
        top_k_dense(index, x, k, scratch, top[i]);
      else
        top_k_of_instance(index, x, k, scratch, top[i]);
    }
  }
  return now() - t0;
}

bool same(const std::vector<std::vector<ScoredClass>>& a,
          const std::vector<std::vector<ScoredClass>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t r = 0; r < a[i].size(); ++r)
      if (a[i][r].cls != b[i][r].cls || !(a[i][r].score == b[i][r].score)) return false;
  }
  return true;
}

// Seconds for the dense path's accumulation alone (no selection) over the
// instances with the bias entry, `group` instances at a time sharing each
// walk of a list: the features of the group are visited in increasing index
// (every instance's are increasing), and an entry read once is added into
// the buffer of every instance of the group that has the feature.
double shared_walk(const ScoringIndex& index, const Problem& test, int group, int threads) {
  const StaticModel& model = *index.model;
  const int K = model.K;
  const double t0 = omp_get_wtime();
#pragma omp parallel num_threads(threads)
  {
    std::vector<double> buffer(static_cast<size_t>(group) * K);
    std::vector<size_t> pos(group);
    std::vector<double*> into(group);
    std::vector<double> value(group);
#pragma omp for schedule(dynamic, 1)
    for (int begin = 0; begin < test.N; begin += group) {
      const int n = std::min(group, test.N - begin);
      for (int b = 0; b < n; ++b) {
        std::copy(index.bias.begin(), index.bias.end(),
                  buffer.begin() + static_cast<size_t>(b) * K);
        pos[b] = 1;
      }
      for (;;) {
        int j = model.D;
        for (int b = 0; b < n; ++b) {
          const SparseVec& x = *test.data[begin + b];
          if (pos[b] < x.size()) j = std::min(j, x[pos[b]].first);
        }
        if (j >= model.D) break;
        int m = 0;
        for (int b = 0; b < n; ++b) {
          const SparseVec& x = *test.data[begin + b];
          if (pos[b] < x.size() && x[pos[b]].first == j) {
            into[m] = buffer.data() + static_cast<size_t>(b) * K;
            value[m++] = x[pos[b]++].second;
          }
        }
        const WeightList list = model.w[j];
        const int32_t* cls = list.classes();
        const double* weight = list.weights();
        for (size_t e = 0; e < list.size(); ++e)
          for (int t = 0; t < m; ++t) into[t][cls[e]] += weight[e] * value[t];
      }
    }
  }
  return omp_get_wtime() - t0;
}

}  // namespace

const char kUsage[] = "bench_score_model TEST MODEL_DIR [threads] [k] [rounds]\n";

int run_main(const cli::Positional& a) {
  if (!a.given(1)) cli::refuse_usage("expected a test file and a model directory");
  const int threads = a.threads(2, "threads", omp_get_num_procs());
  const int k = static_cast<int>(a.whole(3, "k", 5, 1, 1000000));
  const int rounds = static_cast<int>(a.whole(4, "rounds", 3, 1, 1000));
  const StaticModel model = readModel(a.text(1, "").c_str(), true);
  Problem test;
  readData(a.text(0, "").c_str(), test, true);
  const ScoringIndex index = make_scoring_index(model);

  double entries = 0, classes = 0;
  int dense = 0;
  {
    std::vector<char> seen(model.K, 0);
    std::vector<int> list;
    for (int i = 0; i < test.N; ++i) {
      const SparseVec& x = *test.data[i];
      entries += static_cast<double>(touched_entries(index, x));
      dense += dense_pays(index, x) ? 1 : 0;
      for (size_t p = 1; p < x.size(); ++p)
        if (x[p].first < model.D)
          for (const ClassWeight e : model.w[x[p].first])
            if (!seen[e.cls]) seen[e.cls] = 1, list.push_back(e.cls);
      classes += static_cast<double>(list.size());
      for (int c : list) seen[c] = 0;
      list.clear();
    }
  }
  std::cout << "model: K=" << model.K << " D=" << model.D << " stored weights=" << model.w.entries()
            << " bias weights=" << model.w[0].size() << "\n"
            << "test: N=" << test.N << ", per instance " << entries / test.N << " entries on "
            << classes / test.N << " distinct classes besides the bias; dense path for "
            << 100.0 * dense / test.N << " %\n";

  std::vector<std::vector<ScoredClass>> want, got;
  const char* names[] = {"sparse", "dense", "chosen"};
  double chosen1 = 0;
  for (Path path : {Path::sparse, Path::dense, Path::chosen}) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) best = std::min(best, run(index, test, k, path, 1, got));
    if (path == Path::sparse)
      want = got;
    else if (!same(want, got))
      std::cout << "RANKINGS DIFFER: " << names[static_cast<int>(path)] << " vs sparse\n";
    if (path == Path::chosen) chosen1 = best;
    std::cout << "1 thread, " << names[static_cast<int>(path)] << ": " << test.N / best
              << " inst/s, " << best * 1e9 / entries << " ns per entry\n";
  }
  double best = 1e300;
  for (int r = 0; r < rounds; ++r)
    best = std::min(best, run(index, test, k, Path::chosen, threads, got));
  if (!same(want, got)) std::cout << "RANKINGS DIFFER: " << threads << " threads vs 1\n";
  std::cout << threads << " threads, chosen: " << test.N / best << " inst/s, "
            << best * 1e9 / entries << " ns per entry, scaling " << chosen1 / best << " (ideal "
            << threads << ")\n";

  // Whether instances sharing the walk of a list pays: the accumulation
  // alone, 1, 4 and 8 instances a walk, on 1 and `threads` threads.
  for (int t : {1, threads}) {
    std::cout << "accumulation alone, " << t << " threads, ns per entry by instances a walk:";
    for (int group : {1, 4, 8}) {
      double best = 1e300;
      for (int r = 0; r < rounds; ++r) best = std::min(best, shared_walk(index, test, group, t));
      std::cout << " " << group << ": " << best * 1e9 / entries;
    }
    std::cout << "\n";
  }

  // Where the paths cross: the first instances cut to a share of their
  // features, the bias entry kept, each share scored by both paths.
  std::cout << "share of features, entries/K, sparse us/inst, dense us/inst\n";
  for (double share : {1.0 / 64, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0}) {
    Problem cut;
    double cut_entries = 0;
    for (int i = 0; i < std::min(test.N, 2000); ++i) {
      const SparseVec& x = *test.data[i];
      const size_t keep = 1 + static_cast<size_t>(share * static_cast<double>(x.size() - 1) + 0.5);
      cut.data.push_back(
          std::make_unique<SparseVec>(x.begin(), x.begin() + std::min(keep, x.size())));
      cut_entries += static_cast<double>(touched_entries(index, *cut.data.back()));
    }
    cut.N = static_cast<int>(cut.data.size());
    double t[2] = {1e300, 1e300};
    for (int r = 0; r < rounds; ++r)
      for (int p = 0; p < 2; ++p)
        t[p] = std::min(t[p], run(index, cut, k, p == 0 ? Path::sparse : Path::dense, 1, got));
    std::cout << share << ", " << cut_entries / cut.N / model.K << ", " << t[0] * 1e6 / cut.N
              << ", " << t[1] * 1e6 / cut.N << "\n";
  }
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_score_model", ostra::kUsage}, 5, argc, argv,
                                    ostra::run_main);
}
