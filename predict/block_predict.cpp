// One block of ostrapredict's work; see block_predict.h.
#include "block_predict.h"

#include <omp.h>

#include <algorithm>

#include "distinct_classes.h"
#include "prediction_text.h"

namespace ostra {

BlockPredictor make_block_predictor(const ScoringIndex& index, int k, int num_thread) {
  BlockPredictor p;
  p.index = &index;
  p.k = k;
  p.threads.resize(num_thread);
  for (BlockPredictor::Thread& t : p.threads) t.scratch = make_scoring_scratch(index.model->K);
  return p;
}

void predict_block(BlockPredictor& p, const Problem& block, MetricSums& sums) {
  const int n = static_cast<int>(block.data.size());
  const size_t num_terms = p.at.size() * kNumTerms;
  // Every entry is written below: no clearing.
  p.terms.resize(static_cast<size_t>(n) * num_terms);
  p.labelled.resize(n);
  const int chunks = (n + kScoringChunk - 1) / kScoringChunk;
  p.chunk_text.resize(p.write_text ? chunks : 0);
  const std::vector<int>& class_label = *p.class_label;
#pragma omp parallel num_threads(static_cast<int>(p.threads.size()))
  {
    // The runtime may start fewer threads than asked, never more.
    BlockPredictor::Thread& mine = p.threads[omp_get_thread_num()];
#pragma omp for schedule(dynamic, 1)
    for (int chunk = 0; chunk < chunks; ++chunk) {
      const int begin = chunk * kScoringChunk;
      const int end = std::min(n, begin + kScoringChunk);
      mine.text.clear();
      for (int i = begin; i < end; ++i) {
        top_k_of_instance(*p.index, *block.data[i], p.k, mine.scratch, mine.top);
        if (p.write_text) {
          append_prediction_line(mine.text, mine.top, *p.index->model, p.xc_format);
          mine.text.push_back('\n');
        }
        mine.ranked.clear();
        for (const ScoredClass& s : mine.top) mine.ranked.push_back(class_label[s.cls]);
        mine.truth = block.labels[i];
        make_distinct(mine.truth);
        p.labelled[i] = !mine.truth.empty();
        instance_terms(p.at, mine.ranked.data(), static_cast<int>(mine.ranked.size()), mine.truth,
                       p.propensity, &p.terms[i * num_terms]);
      }
      // The line strings of neighbouring chunks are written by different
      // threads: the chunk is built in the thread's own string and stored
      // once.
      if (p.write_text) p.chunk_text[chunk].assign(mine.text);
    }
  }
  for (int i = 0; i < n; ++i) add_terms(sums, &p.terms[i * num_terms], p.labelled[i] != 0);
}

}  // namespace ostra
