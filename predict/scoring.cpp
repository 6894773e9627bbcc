// Top-k scoring. The score of class c for instance x is
//   s_c = sum over (j, v) in x of w[j][c] * v,
// and the candidates are the classes with an entry on one of x's features.
// Every trained class stores a bias weight, so with the bias entry (0, 1.0) in
// x every such class is a candidate.
//
// Sparse path, for instances that touch few entries: only x's other features
// are accumulated into a dense buffer (kUnscored marks an untouched class; a
// touched class starts from its bias, so its sum is formed in the same order
// as adding over all of x); an untouched class scores its bias alone, so the
// best untouched ones are the first untouched classes of the list sorted by
// bias once. The top k is the merge of the best k touched and the first k
// untouched under ranks_before. Per instance this costs the touched entries
// plus k, never K; but each entry pays a test, and the selection pays for
// every touched class.
//
// Dense path, for instances whose lists cover a good part of K: every class
// starts from its bias, each entry is one multiply-add into the buffer with
// no test, and one pass over the K scores keeps the best k in a heap whose
// worst score is the threshold. Scanning in class order, a class with a
// higher index than every kept one enters only by a strictly higher score,
// which is the tie rule; a NaN never passes the threshold test, as -infinity
// would not. The sums are formed in the same order as on the sparse path, so
// both give the same scores bit for bit.
#include "predict/scoring.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstring>
#include <limits>

#include "predict/class_labels.h"
#include "predict/metrics.h"
#include "predict/region_error.h"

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
  if (model.K > 0 && model.D > 0) {
    std::vector<bool> biased(model.K, false);
    int n = 0;
    for (const auto& [c, v] : model.w[0]) n += biased[c] ? 0 : 1, biased[c] = true;
    index.every_class_biased = n == model.K;
  }
  return index;
}

ScoringScratch make_scoring_scratch(int K) {
  ScoringScratch s;
  s.score.assign(K > 0 ? K : 0, kUnscored);
  return s;
}

namespace {

constexpr double kLowest = -std::numeric_limits<double>::infinity();

// Puts e in place of the front of heap, a heap under RankOrder whose front is
// the worst kept class.
void replace_worst(std::vector<ScoredClass>& heap, const ScoredClass& e) {
  std::pop_heap(heap.begin(), heap.end(), RankOrder());
  heap.back() = e;
  std::push_heap(heap.begin(), heap.end(), RankOrder());
}

bool has_bias_entry(const StaticModel& model, const SparseVec& x) {
  return model.D > 0 && !x.empty() && x[0].first == 0 && x[0].second == 1.0;
}

}  // namespace

int64_t touched_entries(const ScoringIndex& index, const SparseVec& x) {
  const StaticModel& model = *index.model;
  int64_t n = 0;
  for (size_t p = has_bias_entry(model, x) ? 1 : 0; p < x.size(); ++p) {
    const int j = x[p].first;
    if (j >= 0 && j < model.D) n += static_cast<int64_t>(model.w[j].size());
  }
  return n;
}

bool dense_pays(const ScoringIndex& index, const SparseVec& x) {
  const StaticModel& model = *index.model;
  return index.every_class_biased && has_bias_entry(model, x) &&
         touched_entries(index, x) * kDenseDivisor >= model.K;
}

void top_k_dense(const ScoringIndex& index, const SparseVec& x, int k, ScoringScratch& scratch,
                 std::vector<ScoredClass>& out) {
  out.clear();
  const StaticModel& model = *index.model;
  const int K = model.K;
  std::vector<double>& buffer = scratch.dense;
  buffer.resize(K);
  double* score = buffer.data();
  std::memcpy(score, index.bias.data(), sizeof(double) * K);

  for (size_t p = 1; p < x.size(); ++p) {
    const auto [j, v] = x[p];
    if (j < 0 || j >= model.D) continue;
    const WeightList list = model.w[j];
    const int32_t* cls = list.classes();
    const double* weight = list.weights();
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) score[cls[i]] += weight[i] * v;
  }
  if (k <= 0) return;

  // The first kk classes fill the heap; its front is the worst kept class.
  std::vector<ScoredClass>& heap = scratch.ranked;
  heap.clear();
  const int kk = std::min(k, K);
  for (int c = 0; c < kk; ++c) heap.push_back({c, std::isnan(score[c]) ? kLowest : score[c]});
  std::make_heap(heap.begin(), heap.end(), RankOrder());
  double threshold = heap.front().score;
  // Blocks of classes of which none passes the threshold, most of them once
  // the heap holds good classes, cost eight compares and one branch each.
  constexpr int kBlock = 8;
  int c = kk;
  for (; c + kBlock <= K; c += kBlock) {
    bool any = false;
    for (int i = 0; i < kBlock; ++i) any |= score[c + i] > threshold;
    if (!any) continue;
    for (int i = c; i < c + kBlock; ++i)
      if (score[i] > threshold) {
        replace_worst(heap, {i, score[i]});
        threshold = heap.front().score;
      }
  }
  for (; c < K; ++c)
    if (score[c] > threshold) {
      replace_worst(heap, {c, score[c]});
      threshold = heap.front().score;
    }
  std::sort_heap(heap.begin(), heap.end(), RankOrder());
  out.assign(heap.begin(), heap.end());
}

void top_k_sparse(const ScoringIndex& index, const SparseVec& x, int k, ScoringScratch& scratch,
                  std::vector<ScoredClass>& out) {
  out.clear();
  const StaticModel& model = *index.model;
  double* score = scratch.score.data();
  std::vector<int>& touched = scratch.touched;
  const bool with_bias = has_bias_entry(model, x);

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

  // The best k touched classes in a heap whose front is the worst kept; the
  // touched list is in no class order, so a candidate must rank before the
  // front under the whole tie rule.
  std::vector<ScoredClass>& ranked = scratch.ranked;
  ranked.clear();
  const size_t kk = std::min(touched.size(), static_cast<size_t>(k));
  size_t t = 0;
  for (; t < kk; ++t) {
    const int c = touched[t];
    ranked.push_back({c, std::isnan(score[c]) ? kLowest : score[c]});
  }
  std::make_heap(ranked.begin(), ranked.end(), RankOrder());
  for (; t < touched.size(); ++t) {
    const int c = touched[t];
    const ScoredClass e = {c, std::isnan(score[c]) ? kLowest : score[c]};
    if (ranks_before(e, ranked.front())) replace_worst(ranked, e);
  }
  std::sort_heap(ranked.begin(), ranked.end(), RankOrder());

  if (with_bias) {
    std::vector<ScoredClass>& untouched = scratch.untouched;
    untouched.clear();
    for (size_t i = 0; i < index.bias_order.size() && untouched.size() < static_cast<size_t>(k);
         ++i) {
      const int c = index.bias_order[i];
      if (score[c] != kUnscored) continue;
      const double b = index.bias[c];
      untouched.push_back({c, std::isnan(b) ? kLowest : b});
    }
    out.resize(kk + untouched.size());
    std::merge(ranked.begin(), ranked.begin() + kk, untouched.begin(), untouched.end(), out.begin(),
               RankOrder());
    if (out.size() > static_cast<size_t>(k)) out.resize(k);
  } else {
    out.assign(ranked.begin(), ranked.begin() + kk);
  }

  for (int c : touched) score[c] = kUnscored;
  touched.clear();
}

void top_k_of_instance(const ScoringIndex& index, const SparseVec& x, int k,
                       ScoringScratch& scratch, std::vector<ScoredClass>& out) {
  if (dense_pays(index, x))
    top_k_dense(index, x, k, scratch, out);
  else
    top_k_sparse(index, x, k, scratch, out);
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
  // The test file is read whole into the process-wide dictionary: every
  // name it holds is there.
  ClassLabels labels = make_class_labels(*index.model);
  update_class_labels(labels, *index.model, Problem::label_name_list);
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
