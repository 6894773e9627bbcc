// One block of ostrapredict's work; see block_predict.h.
#include "predict/block_predict.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "data/distinct_classes.h"

namespace ostra {

long default_block_rows(int k, int threads) {
  return std::max<long>(threads, std::min(100000L, kBlockPredictions / std::max(1, k)));
}

BlockPredictor make_block_predictor(const ScoringIndex& index, int k, int num_thread) {
  BlockPredictor p;
  p.index = &index;
  p.k = k;
  p.threads.resize(num_thread);
  for (BlockPredictor::Thread& t : p.threads) t.scratch = make_scoring_scratch(index.model->K);
  return p;
}

namespace {

// The strongest n of parts, merged by feature, strongest first.
void keepStrongest(std::vector<Contribution>& parts, int n) {
  std::sort(parts.begin(), parts.end(),
            [](const Contribution& a, const Contribution& b) { return a.feature < b.feature; });
  size_t kept = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (kept > 0 && parts[kept - 1].feature == parts[i].feature)
      parts[kept - 1].value += parts[i].value;
    else
      parts[kept++] = parts[i];
  }
  parts.resize(kept);
  const auto stronger = [](const Contribution& a, const Contribution& b) {
    const double x = std::fabs(a.value), y = std::fabs(b.value);
    return x > y || (x == y && a.feature < b.feature);
  };
  const size_t keep = std::min(parts.size(), static_cast<size_t>(n));
  std::partial_sort(parts.begin(), parts.begin() + keep, parts.end(), stronger);
  parts.resize(keep);
}

// Every feature's contribution to each class of top, by rank: one pass over
// x's weight lists, as the scoring makes.
void explainTop(const StaticModel& model, const SparseVec& x, const std::vector<ScoredClass>& top,
                int n, BlockPredictor::Thread& t) {
  if (t.rank_of.empty()) t.rank_of.assign(model.K, -1);
  if (t.parts.size() < top.size()) t.parts.resize(top.size());
  for (size_t r = 0; r < top.size(); ++r) {
    t.rank_of[top[r].cls] = static_cast<int>(r);
    t.parts[r].clear();
  }
  for (const auto& [j, v] : x) {
    if (j < 1 || j >= model.D) continue;  // the bias, and features the model never saw
    for (const auto& [c, w] : model.w[j])
      if (const int r = t.rank_of[c]; r >= 0) t.parts[r].push_back({j, w * v});
  }
  for (size_t r = 0; r < top.size(); ++r) {
    t.rank_of[top[r].cls] = -1;
    keepStrongest(t.parts[r], n);
  }
}

}  // namespace

std::vector<Contribution> explain_class(const StaticModel& model, const SparseVec& x, int cls,
                                        int n) {
  BlockPredictor::Thread t;
  explainTop(model, x, {{cls, 0.0}}, n, t);
  return t.parts[0];
}

void predict_block(BlockPredictor& p, const Problem& block, MetricSums& sums) {
  const int n = static_cast<int>(block.data.size());
  const size_t num_terms = p.at.size() * kNumTerms;
  // Every entry is written below: no clearing.
  p.terms.resize(static_cast<size_t>(n) * num_terms);
  p.labelled.resize(n);
  if (p.by_frequency != nullptr) {
    p.ranked_width = p.at.empty() ? 0 : *std::max_element(p.at.begin(), p.at.end());
    p.ranked_ids.resize(static_cast<size_t>(n) * p.ranked_width);
  }
  // A block of few long lines (a large k) still gives every thread a chunk.
  const int threads = static_cast<int>(p.threads.size());
  const int chunk_rows =
      std::max(1, std::min(kScoringChunk, (n + threads - 1) / std::max(1, threads)));
  const int chunks = (n + chunk_rows - 1) / chunk_rows;
  p.chunk_text.resize(p.write_text ? chunks : 0);
  const std::vector<int>& class_label = *p.class_label;
  const StaticModel& model = *p.index->model;
  RegionError error;
#pragma omp parallel num_threads(static_cast <int>(p.threads.size()))
  {
    // The runtime may start fewer threads than asked, never more.
    BlockPredictor::Thread& mine = p.threads[omp_get_thread_num()];
#pragma omp for schedule(dynamic, 1)
    for (int chunk = 0; chunk < chunks; ++chunk) {
      error.run([&] {
        const int begin = chunk * chunk_rows;
        const int end = std::min(n, begin + chunk_rows);
        mine.text.clear();
        for (int i = begin; i < end; ++i) {
          const SparseVec& x = *block.data[i];
          top_k_of_instance(*p.index, x, p.k, mine.scratch, mine.top);
          if (p.with_threshold) {
            // The list is best first: the classes below the threshold
            // (NaN scores rank as -infinity) form its tail.
            size_t keep = 0;
            while (keep < mine.top.size() && mine.top[keep].score >= p.threshold) ++keep;
            mine.top.resize(keep);
          }
          if (p.write_text) {
            append_prediction_line(mine.text, mine.top, *p.class_text);
            if (p.explain > 0) {
              explainTop(model, x, mine.top, p.explain, mine);
              for (size_t r = 0; r < mine.top.size(); ++r)
                append_explanation(mine.text, mine.parts[r], p.feature_names);
            }
            mine.text.push_back('\n');
          }
          mine.ranked.clear();
          for (const ScoredClass& s : mine.top) mine.ranked.push_back(class_label[s.cls]);
          mine.truth = block.labels[i];
          make_distinct(mine.truth);
          p.labelled[i] = !mine.truth.empty();
          instance_terms(p.at, mine.ranked.data(), static_cast<int>(mine.ranked.size()), mine.truth,
                         p.propensity, &p.terms[i * num_terms]);
          if (p.by_frequency != nullptr) {
            int* ids = &p.ranked_ids[static_cast<size_t>(i) * p.ranked_width];
            for (int r = 0; r < p.ranked_width; ++r)
              ids[r] = r < static_cast<int>(mine.ranked.size()) ? mine.ranked[r] : -1;
          }
        }
        // The line strings of neighbouring chunks are written by different
        // threads: the chunk is built in the thread's own string and stored
        // once.
        if (p.write_text) p.chunk_text[chunk].assign(mine.text);
      });
    }
  }
  error.rethrow();
  for (int i = 0; i < n; ++i) add_terms(sums, &p.terms[i * num_terms], p.labelled[i] != 0);
  if (p.by_frequency == nullptr) return;
  std::vector<int> truth;
  for (int i = 0; i < n; ++i) {
    truth = block.labels[i];
    make_distinct(truth);
    add_frequency_instance(*p.by_frequency, &p.ranked_ids[static_cast<size_t>(i) * p.ranked_width],
                           p.ranked_width, truth);
  }
}

}  // namespace ostra
