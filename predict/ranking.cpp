// Scoring as the programs score: every weight w[j] of a row's features
// (bias first, then the row's entries in their order) is accumulated into a
// dense per-thread score buffer, the touched classes are the candidates, and
// a partial sort under (score descending, class ascending) gives the top k.
#include "ranking.h"

#include <omp.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "scoring.h"

namespace {

void rank_block(const StaticModel& model, const CsrRows& rows, int k, int64_t begin,
                int64_t end, int32_t* labels, double* scores) {
  std::vector<double> score(model.K, kUnscored);
  std::vector<int> cand;
  const auto add = [&](int j, double x) {
    for (const auto& [c, wv] : model.w[j]) {
      if (score[c] == kUnscored) {
        cand.push_back(c);
        score[c] = 0;
      }
      score[c] += wv * x;
    }
  };
  const auto better = [&](int a, int b) {
    return score[a] > score[b] || (score[a] == score[b] && a < b);
  };
  for (int64_t i = begin; i < end; ++i) {
    if (model.D > 0) add(0, 1.0);
    for (int64_t e = rows.indptr[i]; e < rows.indptr[i + 1]; ++e) {
      const int64_t j = static_cast<int64_t>(rows.indices[e]) + 1;
      if (j >= 1 && j < model.D) add(static_cast<int>(j), rows.values[e]);
    }
    const int top = std::min<int>(k, static_cast<int>(cand.size()));
    std::partial_sort(cand.begin(), cand.begin() + top, cand.end(), better);
    int32_t* row_labels = labels + i * k;
    double* row_scores = scores + i * k;
    for (int r = 0; r < top; ++r) {
      row_labels[r] = cand[r];
      row_scores[r] = score[cand[r]];
    }
    for (int r = top; r < k; ++r) {
      row_labels[r] = -1;
      row_scores[r] = -std::numeric_limits<double>::infinity();
    }
    for (int c : cand) score[c] = kUnscored;
    cand.clear();
  }
}

}  // namespace

void rank_rows(const StaticModel& model, const CsrRows& rows, int k, int num_thread,
               int32_t* labels, double* scores) {
#pragma omp parallel num_threads(num_thread)
  {
    const int T = omp_get_num_threads();
    const int t = omp_get_thread_num();
    // Blocks of whole rows; thread_block's int count limits a call to 2^31
    // rows, far beyond what one call holds in memory.
    const auto [begin, end] = thread_block(static_cast<int>(rows.n), T, t);
    if (begin < end) rank_block(model, rows, k, begin, end, labels, scores);
  }
}
