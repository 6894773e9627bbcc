// Predictions and metric terms of one block of instances, in parallel: the
// work of ostrapredict between reading a block and writing it out.
#pragma once

#include <string>
#include <vector>

#include "metrics.h"
#include "problem.h"
#include "scoring.h"

namespace ostra {

struct BlockPredictor {
  const ScoringIndex* index = nullptr;
  int k = 5;
  bool write_text = true;  // false: metrics only
  bool xc_format = false;
  std::vector<int> at;
  const InversePropensity* propensity = nullptr;  // null: no PS terms
  // Model class -> label id in the block's numbering, -1 for none.
  const std::vector<int>* class_label = nullptr;

  // Per-thread state, entry t used only by thread t; aligned apart.
  struct alignas(64) Thread {
    ScoringScratch scratch;
    std::string text;  // this thread's lines of its current chunk
    std::vector<ScoredClass> top;
    std::vector<int> ranked;
    std::vector<int> truth;
  };
  std::vector<Thread> threads;
  // The lines of the block, kScoringChunk instances a string, in block order.
  std::vector<std::string> chunk_text;
  std::vector<double> terms;   // per instance of the block, at.size() * kNumTerms
  std::vector<char> labelled;  // per instance of the block
};

// A predictor for num_thread threads over the model of index.
BlockPredictor make_block_predictor(const ScoringIndex& index, int k, int num_thread);

// Scores the instances of block in one OpenMP region whose threads take
// kScoringChunk instances at a time, and leaves the lines of chunk c in
// chunk_text[c] (when write_text); then adds every instance's metric terms to sums in instance order, so that
// the sums do not depend on the thread count.
void predict_block(BlockPredictor& p, const Problem& block, MetricSums& sums);

}  // namespace ostra
