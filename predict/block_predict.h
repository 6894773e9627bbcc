// Predictions and metric terms of one block of instances, in parallel: the
// work of ostrapredict between reading a block and writing it out.
#pragma once

#include <string>
#include <vector>

#include "predict/label_frequency.h"
#include "predict/metrics.h"
#include "predict/prediction_text.h"
#include "data/problem.h"
#include "predict/region_error.h"
#include "predict/scoring.h"

namespace ostra {

struct BlockPredictor {
  const ScoringIndex* index = nullptr;
  int k = 5;               // ranked per instance; with a threshold, the most kept
  bool write_text = true;  // false: metrics only
  // class_text[c]: what a prediction line shows for class c.
  const std::vector<std::string>* class_text = nullptr;
  bool with_threshold = false;
  double threshold = 0;  // with_threshold: keep the classes scoring >= threshold
  int explain = 0;       // features explained per prediction, 0: none
  const std::vector<std::string>* feature_names = nullptr;  // may be null
  std::vector<int> at;
  const InversePropensity* propensity = nullptr;  // null: no PS terms
  // Model class -> label id in the block's numbering, -1 for none.
  const std::vector<int>* class_label = nullptr;
  // Counts by label frequency, added to in instance order; null: none.
  FrequencyCounts* by_frequency = nullptr;

  // Per-thread state, entry t used only by thread t; aligned apart.
  struct alignas(64) Thread {
    ScoringScratch scratch;
    std::string text;  // this thread's lines of its current chunk
    std::vector<ScoredClass> top;
    std::vector<int> ranked;
    std::vector<int> truth;
    // For explanations: rank_of[c] is class c's rank in top, -1 otherwise.
    std::vector<int> rank_of;
    std::vector<std::vector<Contribution>> parts;
  };
  std::vector<Thread> threads;
  // The lines of the block, up to kScoringChunk instances a string, in
  // block order.
  std::vector<std::string> chunk_text;
  std::vector<double> terms;   // per instance of the block, at.size() * kNumTerms
  std::vector<char> labelled;  // per instance of the block
  // With by_frequency: per instance, its first ranked_width label ids (-1
  // past the end of its list), ranked_width the deepest cut-off.
  std::vector<int> ranked_ids;
  int ranked_width = 0;
};

// The predictions a block holds at most by default, so that its lines stay
// small whatever k is (-k 0 ranks all K classes).
constexpr long kBlockPredictions = 2000000;

// The instances of a block by default: at most kBlockPredictions / k (and
// 100,000), at least one per thread.
long default_block_rows(int k, int threads);

// A predictor for num_thread threads over the model of index.
BlockPredictor make_block_predictor(const ScoringIndex& index, int k, int num_thread);

// Scores the instances of block in one OpenMP region whose threads take
// kScoringChunk instances at a time (fewer when the block is small for the
// threads), and leaves the lines of chunk c in
// chunk_text[c] (when write_text); then adds every instance's metric terms to
// sums in instance order, so that the sums do not depend on the thread count.
// An exception in a scoring thread (out of memory) is thrown here, after the
// region. With by_frequency, the instances are added to it too.
void predict_block(BlockPredictor& p, const Problem& block, MetricSums& sums);

// The n features of x (the bias excluded) that add most to the score of
// class cls, by absolute contribution, ties by lower feature index; a
// feature written twice in x counts once, with its summed contribution.
std::vector<Contribution> explain_class(const StaticModel& model, const SparseVec& x, int cls,
                                        int n);

}  // namespace ostra
