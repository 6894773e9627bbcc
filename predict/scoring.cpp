// Parallel top-k scoring. Each thread scores its fixed block of instances:
// it accumulates w[j] * x_j into its dense score buffer for every feature j of
// the instance, remembering the classes it touched in order of first touch
// (kUnscored marks an untouched class), ranks the five best candidates, counts
// hits by name, and restores only the touched entries. Nothing is allocated
// per instance once cand_list has grown, and no thread writes another's state.
#include "scoring.h"

#include <omp.h>

#include <algorithm>
#include <iostream>

ScoringTables make_scoring_tables(int num_thread, int K) {
  ScoringTables t;
  t.hit_count.assign(num_thread, {0, 0, 0, 0, 0});
  t.score_buf.assign(num_thread, std::vector<double>(K, kUnscored));
  t.cand_list.resize(num_thread);
  return t;
}

std::pair<int, int> thread_block(int n, int T, int t) {
  const int q = n / T, r = n % T;
  const int begin = t < r ? t * (q + 1) : t * q + r;
  return {begin, begin + (t < r ? q + 1 : q)};
}

namespace {

constexpr int kTop = 5;

// Whether the model's class c names one of the labels Y of a test instance.
// Each label counts once at most: the search stops at the first match.
bool isHit(const StaticModel& model, int c, const std::vector<int>& Y) {
  const std::string& name = model.label_name_list.at(c);
  const std::vector<std::string>& test_names = Problem::label_name_list;
  for (int y : Y)
    if (y >= 0 && y < static_cast<int>(test_names.size()) && test_names[y] == name)
      return true;
  return false;
}

void scoreBlock(const StaticModel& model, const Problem& test, int begin, int end,
                double* score, std::vector<int>& cand, std::array<double, 5>& hit_count) {
  const int step = test.N >= 100 ? test.N / 100 : 1;
  std::array<double, 5> hits = {0, 0, 0, 0, 0};
  for (int i = begin; i < end; ++i) {
    if (i % step == 0) std::cerr << '.';
    const SparseVec& x = *test.data.at(i);
    const std::vector<int>& Y = test.labels.at(i);

    for (const auto& [j, v] : x) {
      // Features the model never saw contribute nothing.
      if (j < 0 || j >= model.D) continue;
      for (const auto& [c, wv] : model.w[j]) {
        if (score[c] == kUnscored) {
          cand.push_back(c);
          score[c] = 0;
        }
        score[c] += wv * v;
      }
    }

    const int n = static_cast<int>(cand.size());
    const ScoreComp comp(score);
    if (n > kTop) std::nth_element(cand.begin(), cand.begin() + kTop, cand.end(), comp);
    const int top = std::min(n, kTop);
    std::sort(cand.begin(), cand.begin() + top, comp);
    for (int p = 0; p < top; ++p)
      if (isHit(model, cand[p], Y))
        for (int k = p; k < kTop; ++k) hits[k] += 1;

    for (int c : cand) score[c] = kUnscored;
    cand.clear();
  }
  for (int k = 0; k < kTop; ++k) hit_count[k] += hits[k];
}

}  // namespace

void score_test_set(const StaticModel& model, const Problem& test, ScoringTables& tables) {
  const int num_thread = static_cast<int>(tables.score_buf.size());
#pragma omp parallel num_threads(num_thread)
  {
    // The runtime may start fewer threads than asked, never more, so the
    // block partition uses the team actually started.
    const int T = omp_get_num_threads();
    const int t = omp_get_thread_num();
    const auto [begin, end] = thread_block(test.N, T, t);
    if (begin < end)
      scoreBlock(model, test, begin, end, tables.score_buf[t].data(), tables.cand_list[t],
                 tables.hit_count[t]);
  }
}
