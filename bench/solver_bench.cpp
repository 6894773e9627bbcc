// bench_solver: throughput of the class solver on a synthetic problem built
// in memory, and the cost of a small class as the number of instances grows.
//
//   bench_solver [-n N] [-d D] [-k K] [-f features_per_row] [-s class_stride]
//                [-t threads] [-g growth_N]
//
// Part 1 solves every s-th class (in frequency order, most frequent first)
// once on one thread and once on t threads sharing one Vantrel, each thread
// with its own slices, and prints classes per second and the speed-up.
// Part 2 solves one class with 5 positives among g/10, g/2 and g instances
// (the same positives, more negatives) and prints the mean time per solve.
// The solver's per-class log lines are discarded. t defaults to every
// hardware thread; on a shared machine pass -t explicitly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <omp.h>

#include "cli/command_line.h"
#include "cli/values.h"
#include "solver/param.h"
#include "data/problem.h"
#include "solver/vantrel.h"

namespace ostra {

namespace {

struct Options {
  int N = 100000;
  int D = 100000;
  int K = 5000;
  int features = 50;
  int stride = 1;
  int threads = 0;  // 0: omp_get_max_threads()
  int growth_n = 200000;
};

const char kUsage[] =
    "Usage: bench_solver [-n N] [-d D] [-k K] [-f features_per_row] [-s class_stride] "
    "[-t threads] [-g growth_N]\n";

Options parse(int argc, char** argv) {
  Options o;
  const std::vector<std::string> extra = cli::walk(argc, argv, [&](cli::Option& option) {
    const auto count = [&](long long least) {
      return static_cast<int>(cli::whole_number(option.name(), option.value(), least, 100000000));
    };
    if (option.is("-n"))
      o.N = count(10);
    else if (option.is("-d"))
      o.D = count(20);
    else if (option.is("-k"))
      o.K = count(1);
    else if (option.is("-f"))
      o.features = count(1);
    else if (option.is("-s"))
      o.stride = count(1);
    else if (option.is("-t"))
      o.threads = cli::thread_count(option.name(), option.value());
    else if (option.is("-g"))
      o.growth_n = count(100);
    else
      return false;
    return true;
  });
  cli::expect_positional(extra, 0, "no file");
  if (o.threads == 0) o.threads = omp_get_max_threads();
  return o;
}

// Builds rows of the form the reader gives: bias first, then features.
// Class k is drawn with probability proportional to 1/(k+1); each instance
// carries 1 to 3 classes, half of its features come from its classes' ten
// indicative features and the rest are noise; rows are L2-normalised.
struct Generator {
  std::mt19937_64 rng;
  int D, K, features;
  std::vector<double> cdf;
  explicit Generator(int d, int k, int f, unsigned seed)
      : rng(seed), D(d), K(k), features(f), cdf(k) {
    double acc = 0.0;
    for (int c = 0; c < K; ++c) cdf[c] = acc += 1.0 / (c + 1);
    for (auto& x : cdf) x /= acc;
  }
  double unit() { return std::uniform_real_distribution<double>(0, 1)(rng); }
  int draw_class() {
    return static_cast<int>(std::lower_bound(cdf.begin(), cdf.end(), unit()) - cdf.begin());
  }
  int indicative(int c, int q) { return 1 + static_cast<int>((c * 10L + q) * 7919 % (D - 1)); }
  void row(const std::vector<int>& classes, std::vector<std::pair<int, double>>& out) {
    std::vector<std::pair<int, double>> r;
    for (int f = 0; f < features; ++f) {
      int j;
      if (!classes.empty() && f % 2 == 0)
        j = indicative(classes[rng() % classes.size()], static_cast<int>(rng() % 10));
      else
        j = 1 + static_cast<int>(rng() % (D - 1));
      r.push_back({j, 0.2 + unit()});
    }
    std::sort(r.begin(), r.end());
    out.assign(1, {0, 1.0});
    double norm = 0.0;
    for (size_t q = 0; q < r.size(); ++q) {
      if (out.size() > 1 && out.back().first == r[q].first)
        out.back().second += r[q].second;
      else
        out.push_back(r[q]);
    }
    for (size_t q = 1; q < out.size(); ++q) norm += out[q].second * out[q].second;
    norm = std::sqrt(norm);
    for (size_t q = 1; q < out.size(); ++q) out[q].second /= norm;
  }
  void instance(Problem& p) {
    std::vector<int> classes;
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int q = 0; q < n; ++q) {
      int c = draw_class();
      if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
    }
    add(p, classes);
  }
  void add(Problem& p, const std::vector<int>& classes) {
    auto r = std::make_unique<SparseVec>();
    row(classes, *r);
    p.data.push_back(std::move(r));
    p.labels.push_back(classes);
    ++p.N;
  }
};

void solve(Vantrel& vt, int t, int k, SparseVec& w_out) {
  const auto& pos = vt.pos_lists[k];
  for (int i : pos) vt.y[t][i] = 1.0;
  vt.active_set_CD(k, pos, vt.slot_of[t].data(), vt.alpha[t].data(), vt.y[t].data(),
                   vt.wv[t].data(), vt.w_hash[t].get(), w_out);
  for (int i : pos) vt.y[t][i] = -1.0;
}

// Seconds to solve every class of the list on `threads` threads.
double run(Vantrel& vt, const std::vector<int>& classes, int threads, long& nnz) {
  nnz = 0;
  const double start = omp_get_wtime();
#pragma omp parallel num_threads(threads) reduction(+ : nnz)
  {
    const int t = omp_get_thread_num();
    SparseVec w_out;
#pragma omp for schedule(dynamic, 1)
    for (size_t q = 0; q < classes.size(); ++q) {
      solve(vt, t, classes[q], w_out);
      nnz += static_cast<long>(w_out.size());
    }
  }
  return omp_get_wtime() - start;
}

void throughput(const Options& o) {
  Problem p;
  Generator gen(o.D, o.K, o.features, 1);
  double t0 = omp_get_wtime();
  for (int i = 0; i < o.N; ++i) gen.instance(p);
  Problem::D = o.D;
  Problem::K = o.K;
  Param param;
  param.train = &p;
  param.num_thread = o.threads;
  Vantrel vt(&param);
  std::printf("problem: N=%d D=%d K=%d features/row=%d, built and set up in %.2f s\n", o.N, o.D,
              o.K, o.features, omp_get_wtime() - t0);

  std::vector<int> order(o.K);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return vt.pos_lists[a].size() > vt.pos_lists[b].size(); });
  std::vector<int> classes;
  long positives = 0;
  for (int q = 0; q < o.K; q += o.stride) {
    classes.push_back(order[q]);
    positives += static_cast<long>(vt.pos_lists[order[q]].size());
  }
  std::printf(
      "classes solved: %zu (every %d-th by frequency; largest %zu positives, "
      "%ld positives in all)\n",
      classes.size(), o.stride, vt.pos_lists[order[0]].size(), positives);

  long nnz1 = 0, nnzT = 0;
  const double s1 = run(vt, classes, 1, nnz1);
  const double sT = run(vt, classes, o.threads, nnzT);
  const double c1 = classes.size() / s1, cT = classes.size() / sT;
  std::printf("1 thread : %8.2f s  %9.1f classes/s  (weights out %ld)\n", s1, c1, nnz1);
  std::printf("%d threads: %8.2f s  %9.1f classes/s  (weights out %ld)\n", o.threads, sT, cT, nnzT);
  std::printf("speed-up %.2f on %d threads (%.2f x threads)\n", cT / c1, o.threads,
              cT / c1 / o.threads);
}

// Mean seconds per solve of one class with 5 positives among n instances,
// for n = g/10, g/2 and g: the same positives, and the rows of a smaller set
// are the first rows of every larger one. With few instances per feature the
// optimum can leave thousands of negatives exactly on the margin (bias -1),
// which the last column of the output shows; such a set costs more for the
// number of support vectors, not for N.
void growth(const Options& o) {
  const int G = o.growth_n;
  const int sizes[] = {G / 10, G / 2, G};
  std::printf("small class (5 positives), D=%d:\n", o.D);
  double times[3];
  for (int pass = 0; pass < 3; ++pass) {
    const int n = sizes[pass];
    Problem p;
    Generator gen(o.D, o.K, o.features, 2);
    const int k = o.K;  // a class of its own, outside the others
    for (int i = 0; i < 5; ++i) gen.add(p, {k});
    for (int i = 5; i < n; ++i) gen.instance(p);
    Problem::D = o.D;
    Problem::K = o.K + 1;
    Param param;
    param.train = &p;
    param.num_thread = 1;
    Vantrel vt(&param);
    SparseVec w_out;
    const int reps = 100;
    solve(vt, 0, k, w_out);  // warm the weight table
    // The dual variables are cleaned after each solve; count the negatives
    // the solution leaves inside the margin, which drive the active set.
    std::vector<double> w(o.D, 0.0);
    for (const auto& [j, x] : w_out) w[j] = x;
    int inside = 0;
    for (int i = 5; i < n; ++i) {
      double s = 0.0;
      for (const auto& [j, x] : *vt.data[i]) s += w[j] * x;
      inside += s > -1.0 + 1e-3;
    }
    const double t0 = omp_get_wtime();
    for (int r = 0; r < reps; ++r) solve(vt, 0, k, w_out);
    times[pass] = (omp_get_wtime() - t0) / reps;
    std::printf(
        "  N=%-8d %10.1f us per solve (%zu weights out, bias %.3f, "
        "%d negatives with score above -0.999)\n",
        n, times[pass] * 1e6, w_out.size(), w_out.empty() ? 0.0 : w_out[0].second, inside);
  }
  std::printf("  time ratio N=%d : %d : %d = 1 : %.2f : %.2f\n", sizes[0], sizes[1], sizes[2],
              times[1] / times[0], times[2] / times[0]);
}

}  // namespace

const char* g_stage = "benchmarking";

int run(const Options& o) {
  // The per-class log lines go to the error stream, which several threads
  // write at once; discard them at the file level.
  if (!std::freopen("/dev/null", "w", stderr)) {
    std::perror("bench_solver: /dev/null");
    return 1;
  }
  throughput(o);
  std::fflush(stdout);
  growth(o);
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_program({"bench_solver", ostra::kUsage, true}, argc, argv, ostra::parse,
                                 ostra::run, ostra::g_stage);
}
