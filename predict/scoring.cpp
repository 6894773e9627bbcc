// Top-k scoring. The score of class c for instance x is
//   s_c = sum over (j, v) in x of w[j][c] * v,
// and the candidates are the classes with an entry on one of x's features.
// Every trained class stores a bias weight, so with the bias entry (0, 1.0) in
// x every such class is a candidate: scoring them all would cost K per
// instance. Instead only x's other features are accumulated into a dense
// buffer (kUnscored marks an untouched class; a touched class starts from its
// bias, so its sum is formed in the same order as adding over all of x); an
// untouched class scores its bias alone, so the best untouched ones are the
// first untouched classes of the list sorted by bias once. The top k is the
// merge of the best k touched and the first k untouched under ranks_before.
// Per instance this costs the touched entries plus k, never K.
#include "scoring.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "class_labels.h"
#include "metrics.h"
#include "region_error.h"

namespace ostra {

ScoringIndex make_scoring_index(const StaticModel& model) {
  ScoringIndex index;
  index.model = &model;
  index.bias.assign(model.K > 0 ? model.K : 0, 0.0);
  if (model.D > 0) {
    std::vector<ScoredClass> by_bias;
    by_bias.reserve(model.w[0].size());
    for (const auto& [c, v] : model.w[0]) {
      // 0 + v, as the plain sum forms it: a stored -0 scores +0.
      index.bias[c] = 0.0 + v;
      by_bias.push_back({c, std::isnan(v) ? -std::numeric_limits<double>::infinity() : 0.0 + v});
    }
    std::sort(by_bias.begin(), by_bias.end(), RankOrder());
    index.bias_order.reserve(by_bias.size());
    for (const ScoredClass& e : by_bias) index.bias_order.push_back(e.cls);
  }
  return index;
}

ScoringScratch make_scoring_scratch(int K) {
  ScoringScratch s;
  s.score.assign(K > 0 ? K : 0, kUnscored);
  return s;
}

void top_k_of_instance(const ScoringIndex& index, const SparseVec& x, int k,
                       ScoringScratch& scratch, std::vector<ScoredClass>& out) {
  out.clear();
  const StaticModel& model = *index.model;
  double* score = scratch.score.data();
  std::vector<int>& touched = scratch.touched;
  const bool with_bias = model.D > 0 && !x.empty() && x[0].first == 0 && x[0].second == 1.0;

  for (size_t p = with_bias ? 1 : 0; p < x.size(); ++p) {
    const auto [j, v] = x[p];
    // Features the model never saw contribute nothing.
    if (j < 0 || j >= model.D) continue;
    for (const auto& [c, wv] : model.w[j]) {
      if (score[c] == kUnscored) {
        touched.push_back(c);
        score[c] = with_bias ? index.bias[c] : 0.0;
      }
      score[c] += wv * v;
    }
  }
  if (k <= 0) {
    for (int c : touched) score[c] = kUnscored;
    touched.clear();
    return;
  }

  constexpr double kLowest = -std::numeric_limits<double>::infinity();
  std::vector<ScoredClass>& ranked = scratch.ranked;
  ranked.clear();
  for (int c : touched) ranked.push_back({c, std::isnan(score[c]) ? kLowest : score[c]});
  const size_t kk = std::min(ranked.size(), static_cast<size_t>(k));
  if (ranked.size() > kk)
    std::nth_element(ranked.begin(), ranked.begin() + kk, ranked.end(), RankOrder());
  std::sort(ranked.begin(), ranked.begin() + kk, RankOrder());

  if (with_bias) {
    std::vector<ScoredClass>& untouched = scratch.untouched;
    untouched.clear();
    for (size_t i = 0; i < index.bias_order.size() && untouched.size() < static_cast<size_t>(k); ++i) {
      const int c = index.bias_order[i];
      if (score[c] != kUnscored) continue;
      const double b = index.bias[c];
      untouched.push_back({c, std::isnan(b) ? kLowest : b});
    }
    out.resize(kk + untouched.size());
    std::merge(ranked.begin(), ranked.begin() + kk, untouched.begin(), untouched.end(),
               out.begin(), RankOrder());
    if (out.size() > static_cast<size_t>(k)) out.resize(k);
  } else {
    out.assign(ranked.begin(), ranked.begin() + kk);
  }

  for (int c : touched) score[c] = kUnscored;
  touched.clear();
}

ScoringTables make_scoring_tables(int num_thread, int K) {
  ScoringTables t;
  t.hit_count.resize(num_thread);
  t.scratch.reserve(num_thread);
  for (int i = 0; i < num_thread; ++i) t.scratch.push_back(make_scoring_scratch(K));
  return t;
}

namespace {

constexpr int kTop = 5;

// class_label: the test file's label id of each model class (-1 for none).
void scoreChunk(const ScoringIndex& index, const Problem& test, const std::vector<int>& class_label,
                int begin, int end, ScoringScratch& scratch, std::vector<ScoredClass>& top,
                std::array<double, 5>& hit_count) {
  const int step = test.N >= 100 ? test.N / 100 : 1;
  std::array<double, 5> hits = {0, 0, 0, 0, 0};
  for (int i = begin; i < end; ++i) {
    if (i % step == 0) std::cerr << '.';
    const SparseVec& x = *test.data.at(i);
    const std::vector<int>& Y = test.labels.at(i);
    top_k_of_instance(index, x, kTop, scratch, top);
    for (size_t p = 0; p < top.size(); ++p)
      if (is_hit(class_label[top[p].cls], Y))
        for (size_t k = p; k < kTop; ++k) hits[k] += 1;
  }
  for (int k = 0; k < kTop; ++k) hit_count[k] += hits[k];
}

}  // namespace

void score_test_set(const ScoringIndex& index, const Problem& test, ScoringTables& tables) {
  const int num_thread = static_cast<int>(tables.scratch.size());
  // The test file is read whole: every name it holds is in the dictionary.
  ClassLabels labels = make_class_labels(*index.model);
  update_class_labels(labels, *index.model);
  RegionError error;
#pragma omp parallel num_threads(num_thread)
  {
    // The runtime may start fewer threads than asked, never more.
    const int t = omp_get_thread_num();
    std::vector<ScoredClass> top;
    error.run([&] { top.reserve(kTop); });
    // Hit counts are whole numbers, so their sums do not depend on which
    // thread took which instances.
#pragma omp for schedule(dynamic, 1)
    for (int begin = 0; begin < test.N; begin += kScoringChunk)
      error.run([&] {
        scoreChunk(index, test, labels.of_class, begin, std::min(test.N, begin + kScoringChunk),
                   tables.scratch[t], top, tables.hit_count[t].hits);
      });
  }
  error.rethrow();
}

}  // namespace ostra
