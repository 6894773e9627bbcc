// bench_baseline: the exact one-vs-rest reference that ostrafit is measured
// against. Every class is one binary problem (its instances +1, all others -1)
// solved to liblinear's default tolerance by liblinear's dual coordinate
// descent for the L2-regularised squared hinge loss:
//
//   min_w  1/2 |w|^2 + C sum_i max(0, 1 - y_i w.x_i)^2,
//
// with a bias feature of value 1 that is regularised like any other weight.
// Classes are spread over the threads with OpenMP; each thread writes its
// classes' non-zero weights into a model directory in ostrafit's own binary
// form (meta file + one record file per thread, 12 bytes per weight), so that
// ostrascore can load it too. The test file is then scored the way ostrascore
// scores: for every instance the classes with a stored weight on one of its
// features (bias included) are candidates, the five best are ranked, and
// precision at k counts the hits among the first k, divided by N x k.
//
//   bench_baseline [-n threads] [-c cost] [-e eps] train_file test_file [model]
//   (defaults: all cores, C = 1, eps = 0.1; model directory model_dir.baseline)
//
// Results go to standard output as "key=value" lines.
#include <linear.h>
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "io/error.h"
#include "model/model_store.h"
#include "data/problem.h"

namespace ostra {

namespace {

struct Options {
  int threads = 0;
  double cost = 1.0;
  double eps = 0.1;
  std::string train_file;
  std::string test_file;
  std::string model = "baseline";
};

const char kUsage[] =
    "Usage: bench_baseline [-n threads] [-c cost] [-e eps] train_file test_file [model]\n"
    "defaults: -n all cores, -c 1, -e 0.1, model baseline (writes model_dir.baseline)\n";

Options parse(int argc, char** argv) {
  Options o;
  const std::vector<std::string> files = cli::walk(argc, argv, [&](cli::Option& option) {
    if (option.is("-n"))
      o.threads = cli::thread_count(option.name(), option.value());
    else if (option.is("-c"))
      o.cost = cli::finite_above(option.name(), option.value(), 0);
    else if (option.is("-e"))
      o.eps = cli::finite_above(option.name(), option.value(), 0);
    else
      return false;
    return true;
  });
  if (files.size() != 3) cli::expect_positional(files, 2, "a training and a test file");
  o.train_file = files[0];
  o.test_file = files[1];
  if (files.size() == 3) o.model = files[2];
  if (o.threads < 1) o.threads = omp_get_num_procs();
  return o;
}

void quiet(const char*) {}

// liblinear's view of the training rows: the reader's bias entry (feature 0)
// is dropped and liblinear's own bias node (index D, value 1) ends each row,
// so feature j keeps index j and the bias weight is w[D-1].
struct LinearRows {
  std::vector<feature_node> nodes;
  std::vector<feature_node*> rows;
};

LinearRows toLinear(const Problem& train, int D) {
  LinearRows r;
  size_t total = 0;
  for (const auto& x : train.data) total += x->size() + 1;
  r.nodes.reserve(total);
  std::vector<size_t> start(train.N);
  for (int i = 0; i < train.N; ++i) {
    start[i] = r.nodes.size();
    for (const auto& [j, v] : *train.data[i])
      if (j != 0) r.nodes.push_back({j, v});
    r.nodes.push_back({D, 1.0});
    r.nodes.push_back({-1, 0.0});
  }
  r.rows.resize(train.N);
  for (int i = 0; i < train.N; ++i) r.rows[i] = &r.nodes[start[i]];
  return r;
}

std::string modelFile(const std::string& dir, int t) { return dir + "/model." + std::to_string(t); }

// Trains every class; returns the number of stored (non-zero) weights.
long long trainAll(const Options& o, const Problem& train, int K, int D, const std::string& dir) {
  LinearRows rows = toLinear(train, D);
  std::vector<std::vector<int>> positives(K);
  for (int i = 0; i < train.N; ++i)
    for (int c : train.labels[i])
      if (positives[c].empty() || positives[c].back() != i) positives[c].push_back(i);
  // Largest classes first, handed out one at a time, so no thread is left
  // with a big class at the end.
  std::vector<int> order(K);
  for (int k = 0; k < K; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return positives[a].size() > positives[b].size(); });

  parameter param{};
  param.solver_type = L2R_L2LOSS_SVC_DUAL;
  param.eps = o.eps;
  param.C = o.cost;
  param.nr_weight = 0;
  param.weight_label = nullptr;
  param.weight = nullptr;
  param.p = 0.1;
  param.init_sol = nullptr;
  set_print_string_function(&quiet);

  long long stored = 0;
#pragma omp parallel num_threads(o.threads) reduction(+ : stored)
  {
    const int t = omp_get_thread_num();
    std::ofstream out(modelFile(dir, t), std::ios::binary);
    std::vector<double> y(train.N, -1.0);
    problem prob{};
    prob.l = train.N;
    prob.n = D;
    prob.y = y.data();
    prob.x = rows.rows.data();
    prob.bias = 1.0;
    SparseVec w_out;
#pragma omp for schedule(dynamic, 1)
    for (int n = 0; n < K; ++n) {
      const int k = order[n];
      for (int i : positives[k]) y[i] = 1.0;
      model* m = ::train(&prob, &param);
      // The weights belong to m->label[0]; turn them towards class k. Two
      // classes keep one vector; a class that holds every instance gives
      // one class and a vector in the multi-class layout of stride 1.
      const double sign = m->label[0] > 0 ? 1.0 : -1.0;
      const int stride = m->nr_class == 2 ? 1 : m->nr_class;
      w_out.clear();
      for (int j = 0; j < D; ++j) {
        const double wj = m->w[j * stride];
        if (wj != 0.0) w_out.push_back({j == D - 1 ? 0 : j + 1, sign * wj});
      }
      free_and_destroy_model(&m);
      for (int i : positives[k]) y[i] = -1.0;
      out.write(reinterpret_cast<const char*>(&k), sizeof k);
      out << w_out;
      stored += static_cast<long long>(w_out.size());
    }
  }
  return stored;
}

// Scores the test set against the model files written by trainAll. Class by
// class, the scores of all test instances are accumulated through the test
// set's feature columns and offered to each instance's running top five; the
// threads' top fives are merged at the end. Returns hits at ranks 1..5.
struct Top5 {
  double score[5];
  int cls[5];
  int n = 0;
  void offer(double s, int c) {
    if (n == 5 && s <= score[4]) return;
    int p = n < 5 ? n++ : 4;
    while (p > 0 && score[p - 1] < s) {
      score[p] = score[p - 1];
      cls[p] = cls[p - 1];
      --p;
    }
    score[p] = s;
    cls[p] = c;
  }
};

std::vector<double> scoreAll(const Options& o, const Problem& test, int D, const std::string& dir) {
  // Feature columns of the test set, restricted to features the model knows.
  std::vector<std::vector<std::pair<int, double>>> column(D);
  for (int i = 0; i < test.N; ++i)
    for (const auto& [j, v] : *test.data[i])
      if (j < D) column[j].push_back({i, v});

  std::vector<std::vector<Top5>> top(o.threads, std::vector<Top5>(test.N));
#pragma omp parallel num_threads(o.threads)
  {
    const int t = omp_get_thread_num();
    std::vector<double> score(test.N, kUnscored);
    std::vector<int> touched;
    std::vector<Top5>& mine = top[t];
    SparseVec w;
#pragma omp for schedule(dynamic, 1)
    for (int f = 0; f < o.threads; ++f) {
      std::ifstream in(modelFile(dir, f), std::ios::binary);
      int k = 0;
      while (in.read(reinterpret_cast<char*>(&k), sizeof k) && in >> w) {
        for (const auto& [j, wj] : w)
          for (const auto& [i, v] : column[j]) {
            if (score[i] == kUnscored) {
              score[i] = 0.0;
              touched.push_back(i);
            }
            score[i] += wj * v;
          }
        for (int i : touched) {
          mine[i].offer(score[i], k);
          score[i] = kUnscored;
        }
        touched.clear();
      }
    }
  }

  std::vector<double> hits(5, 0.0);
  for (int i = 0; i < test.N; ++i) {
    Top5 best;
    for (int t = 0; t < o.threads; ++t)
      for (int p = 0; p < top[t][i].n; ++p) best.offer(top[t][i].score[p], top[t][i].cls[p]);
    for (int p = 0; p < best.n; ++p) {
      // Training and test file were read into one dictionary, so equal
      // names have equal indices.
      const auto& labels = test.labels[i];
      if (std::find(labels.begin(), labels.end(), best.cls[p]) != labels.end())
        for (int q = p; q < 5; ++q) hits[q] += 1.0;
    }
  }
  return hits;
}

void writeMeta(const std::string& dir, int K, int D, int files) {
  std::ofstream meta(dir + "/meta");
  meta << "nr_class " << K << "\nlabel ";
  for (int k = 0; k < K; ++k) meta << Problem::label_name_list[k] << ' ';
  meta << "\nnr_feature " << D << "\nnum_files " << files << '\n';
}

const char* g_stage = "training";

int run_baseline(const Options& o) {
  const std::string dir = model_dir_name(o.model);
  std::filesystem::create_directories(dir);

  double start = omp_get_wtime();
  Problem train;
  readData(o.train_file.c_str(), train, true);
  const int K = Problem::K;
  const int D = Problem::D;
  writeMeta(dir, K, D, o.threads);
  const double read_time = omp_get_wtime() - start;

  start = omp_get_wtime();
  const long long stored = trainAll(o, train, K, D, dir);
  const double train_time = omp_get_wtime() - start;

  Problem test;
  readData(o.test_file.c_str(), test, true);
  start = omp_get_wtime();
  const std::vector<double> hits = scoreAll(o, test, D, dir);
  const double score_time = omp_get_wtime() - start;

  long long bytes = 0;
  for (int t = 0; t < o.threads; ++t) bytes += std::filesystem::file_size(modelFile(dir, t));
  bytes += std::filesystem::file_size(dir + "/meta");

  std::cout << "N=" << train.N << "\nD=" << D << "\nK=" << K << "\nthreads=" << o.threads
            << "\nread_time=" << read_time << "\ntrain_time=" << train_time
            << "\nscore_time=" << score_time << "\nweights=" << stored << "\nmodel_bytes=" << bytes
            << '\n';
  for (int k = 1; k <= 5; ++k)
    std::cout << "P@" << k << "=" << hits[k - 1] / (static_cast<double>(test.N) * k) << '\n';
  std::cout << std::flush;
  return 0;
}

}  // namespace

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_program({"bench_baseline", ostra::kUsage}, argc, argv, ostra::parse,
                                 ostra::run_baseline, ostra::g_stage);
}
