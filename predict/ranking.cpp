// Ranking of rows held in memory: each row becomes the instance the reader
// would make of it (the bias entry first, column c as feature c + 1) and is
// ranked by the scoring core of the programs.
#include "predict/ranking.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "predict/scoring.h"

namespace ostra {

namespace {

void rank_block(const ScoringIndex& index, const CsrRows& rows, int k, int64_t begin, int64_t end,
                ScoringScratch& scratch, SparseVec& x, std::vector<ScoredClass>& top,
                int32_t* labels, double* scores) {
  for (int64_t i = begin; i < end; ++i) {
    instance_of_row(rows, i, index.model->D, x);
    top_k_of_instance(index, x, k, scratch, top);
    int32_t* row_labels = labels + i * k;
    double* row_scores = scores + i * k;
    const int n = static_cast<int>(top.size());
    for (int r = 0; r < n; ++r) {
      row_labels[r] = top[r].cls;
      row_scores[r] = top[r].score;
    }
    for (int r = n; r < k; ++r) {
      row_labels[r] = -1;
      row_scores[r] = -std::numeric_limits<double>::infinity();
    }
  }
}

}  // namespace

void rank_rows(const StaticModel& model, const CsrRows& rows, int k, int num_thread,
               int32_t* labels, double* scores) {
  const ScoringIndex index = make_scoring_index(model);
#pragma omp parallel num_threads(num_thread)
  {
    ScoringScratch scratch = make_scoring_scratch(model.K);
    SparseVec x;
    std::vector<ScoredClass> top;
    // Chunks taken as threads come free, as the programs' scoring does: a
    // thread slowed by other work then holds up no fixed share of the rows.
#pragma omp for schedule(dynamic, 1)
    for (int64_t begin = 0; begin < rows.n; begin += kScoringChunk)
      rank_block(index, rows, k, begin, std::min<int64_t>(rows.n, begin + kScoringChunk), scratch,
                 x, top, labels, scores);
  }
}

}  // namespace ostra
