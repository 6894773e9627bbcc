// Throughput of ostrapredict's block work (scoring, top-k, the prediction
// text and the metric terms) beside ostrascore's scoring, on the same model
// and test set, with one thread and with every core.
//
//   bench_predict [K] [D] [weights] [N] [bias_share] [threads] [rounds] [dir]
//   (defaults: 100000 100000 3000000 50000 1.0 all-cores 3 /tmp/ostra_predict_bench)
//
// The test set is in memory, so the data reader, which both programs share,
// is left out. Each round runs every side once, in turn, so that the sides
// see the same machine load; the medians over the rounds are printed, with
// the ratio of ostrapredict -k 5 to ostrascore per round.
#include <climits>
#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "predict/block_predict.h"
#include "model/model_store.h"
#include "data/problem.h"
#include "predict/scoring.h"
#include "bench/synthetic.h"

namespace ostra {

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timeScore(const ScoringIndex& index, const Problem& test, int threads) {
  ScoringTables tables = make_scoring_tables(threads, index.model->K);
  std::cerr.setstate(std::ios::failbit);  // the progress dots
  const double t0 = omp_get_wtime();
  score_test_set(index, test, tables);
  const double t1 = omp_get_wtime();
  std::cerr.clear();
  return test.N / (t1 - t0);
}

// The test set cut into ostrapredict's blocks for predictions of k classes.
std::vector<Problem> blocksOf(const Problem& test, int k) {
  const int block = std::max(1000, std::min(100000, 2000000 / k));
  std::vector<Problem> blocks;
  for (int begin = 0; begin < test.N; begin += block) {
    Problem part;
    for (int i = begin; i < std::min(test.N, begin + block); ++i) {
      part.data.push_back(std::make_unique<SparseVec>(*test.data[i]));
      part.labels.push_back(test.labels[i]);
    }
    part.N = static_cast<int>(part.data.size());
    blocks.push_back(std::move(part));
  }
  return blocks;
}

// ostrapredict -k k -o FILE over the blocks; the text is made and dropped,
// as writing it would only add the file system's speed.
double timePredict(const ScoringIndex& index, const std::vector<Problem>& blocks, int k,
                   int threads, const std::vector<int>& class_label) {
  BlockPredictor p = make_block_predictor(index, k, threads);
  p.at = {1, 3, 5};
  p.class_label = &class_label;
  MetricSums sums = make_metric_sums(p.at);
  long long n = 0;
  const double t0 = omp_get_wtime();
  for (const Problem& block : blocks) {
    predict_block(p, block, sums);
    n += block.N;
  }
  const double t1 = omp_get_wtime();
  return n / (t1 - t0);
}

}  // namespace

const char kUsage[] = "bench_predict [K] [D] [weights] [N] [bias_share] [threads] [rounds] [dir]\n";

int run_main(const cli::Positional& a) {
  const int K = static_cast<int>(a.whole(0, "K", 100000, 1, INT_MAX));
  const int D = static_cast<int>(a.whole(1, "D", 100000, 2, INT_MAX));
  const long weights = static_cast<long>(a.whole(2, "weights", 3000000, K, LONG_MAX));
  const int N = static_cast<int>(a.whole(3, "N", 50000, 1, INT_MAX));
  const double bias_share = a.number(4, "bias_share", 1.0, 0, 1);
  const int cores = a.threads(5, "threads", omp_get_num_procs());
  const int rounds = static_cast<int>(a.whole(6, "rounds", 3, 1, 1000));
  const std::string dir = a.text(7, "/tmp/ostra_predict_bench") + "/model_dir.bench";
  write_synthetic_model_dir(dir, K, D, weights, bias_share);
  const StaticModel model = readModel(dir.c_str(), true);
  std::filesystem::remove_all(dir);
  const ScoringIndex index = make_scoring_index(model);
  const Problem test = makeTestSet(model, D, N);
  std::vector<int> class_label(K);  // test names are the model's names
  for (int c = 0; c < K; ++c) class_label[c] = c;
  const std::vector<Problem> blocks5 = blocksOf(test, 5), blocks100 = blocksOf(test, 100);

  std::cout << "model: K=" << K << " D=" << D << " weights=" << weights
            << " bias share=" << bias_share << ", N=" << N << ", " << rounds
            << " rounds, instances per second (median)\n";
  for (int threads : {1, cores}) {
    std::vector<double> score, k5, k100, ratio;
    for (int r = 0; r < rounds; ++r) {
      score.push_back(timeScore(index, test, threads));
      k5.push_back(timePredict(index, blocks5, 5, threads, class_label));
      k100.push_back(timePredict(index, blocks100, 100, threads, class_label));
      ratio.push_back(k5.back() / score.back());
    }
    std::cout << threads << " thread(s): ostrascore " << median(score) << ", ostrapredict -k 5 "
              << median(k5) << ", -k 100 " << median(k100) << "; -k 5 / ostrascore "
              << median(ratio) << "\n";
    static std::vector<double> one_thread;
    if (threads == 1) {
      one_thread = {median(score), median(k5), median(k100)};
    } else {
      std::cout << "scaling at " << threads << " threads: ostrascore "
                << median(score) / one_thread[0] << ", ostrapredict -k 5 "
                << median(k5) / one_thread[1] << ", -k 100 " << median(k100) / one_thread[2]
                << "\n";
    }
  }
  return 0;
}

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_positional({"bench_predict", ostra::kUsage, true}, 8, argc, argv,
                                    ostra::run_main);
}
