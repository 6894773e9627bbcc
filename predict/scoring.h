// The one scoring core of the predictor programs: the top-k classes of one
// instance, and the parallel top-5 hit count over a test set built on it.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/model_store.h"
#include "data/problem.h"

namespace ostra {

// A ranked class: class index and score.
struct ScoredClass {
  int cls;
  double score;
};

// The ranking order of both programs: higher score first, and among equal
// scores the lower class index first. A total order, so the ranked list does
// not depend on the selection procedure or the thread that made it.
inline bool ranks_before(const ScoredClass& a, const ScoredClass& b) {
  return a.score > b.score || (a.score == b.score && a.cls < b.cls);
}
// ranks_before as a function object, which the sorting templates inline.
struct RankOrder {
  bool operator()(const ScoredClass& a, const ScoredClass& b) const { return ranks_before(a, b); }
};

// What the scoring reads besides the model, built once after loading.
struct ScoringIndex {
  const StaticModel* model = nullptr;
  // bias[c]: the weight of class c on the bias feature 0, 0 without an entry.
  std::vector<double> bias;
  // The classes with an entry on feature 0, by ranks_before on their bias.
  std::vector<int> bias_order;
  // Whether every class has an entry on feature 0, as every trained class
  // does: then an instance with the bias entry makes every class a candidate,
  // and the dense path can score them all without marking what it touched.
  bool every_class_biased = false;
};

// The index of model, which must outlive it.
ScoringIndex make_scoring_index(const StaticModel& model);

// One thread's work buffers. Aligned so that the buffers of two threads never
// share a cache line.
struct alignas(64) ScoringScratch {
  // K scores; idle state kUnscored everywhere.
  std::vector<double> score;
  // Classes touched by the current instance's features; idle state empty.
  std::vector<int> touched;
  // Selection work lists; storage kept between instances.
  std::vector<ScoredClass> ranked;
  std::vector<ScoredClass> untouched;
  // The dense path's K scores, overwritten from the biases by every instance
  // that takes it: no idle state.
  std::vector<double> dense;
};

// A scratch for a model of K classes, in its idle state.
ScoringScratch make_scoring_scratch(int K);

// Sets out to the min(k, candidates) best candidates of instance x, best
// first by ranks_before. The candidates are the classes with an entry, zero
// weights included, on a feature of x below model.D; a score is the sum of
// weight times value over x's features. When x begins with the bias entry
// (0, 1.0) every class with a bias entry is a candidate, and the cost does not
// grow with the number of classes: the untouched ones enter by their bias
// alone, taken from the sorted bias list. Scores are exactly those of adding
// the weights in x's order. A NaN score ranks as -infinity. Leaves scratch
// idle; prints nothing.
//
// Two paths give that result. The sparse one accumulates only the classes x
// touches and costs the touched entries plus their selection. The dense one
// starts every class from its bias, adds every entry without a test and
// selects the top k in one pass over the K scores: it costs the touched
// entries plus K, at a fraction of the sparse path's cost per entry, and is
// taken when x has the bias entry, every class has a bias and x's lists hold
// at least K / kDenseDivisor entries (dense_pays).
void top_k_of_instance(const ScoringIndex& index, const SparseVec& x, int k,
                       ScoringScratch& scratch, std::vector<ScoredClass>& out);

// On trained models (bench_score_model) the dense path's pass over K costs
// 0.7 to 1.3 ns a class, an entry 1.1 to 1.4 ns where the lists are read
// from cache; the sparse path's entry costs 16 to 20 ns where each is a new
// class and 2 to 3 ns where they repeat. The two break even between about
// K / 10 and K entries; the switch lies between.
constexpr int kDenseDivisor = 2;

// The number of entries on x's features below model.D, the bias entry left
// out: the work of either path, known before any of it is done.
int64_t touched_entries(const ScoringIndex& index, const SparseVec& x);
// Whether top_k_of_instance takes the dense path for x.
bool dense_pays(const ScoringIndex& index, const SparseVec& x);
// The two paths on their own, for their tests; each gives top_k_of_instance's
// result. top_k_dense requires index.every_class_biased and x's first entry
// the bias entry (0, 1.0).
void top_k_sparse(const ScoringIndex& index, const SparseVec& x, int k, ScoringScratch& scratch,
                  std::vector<ScoredClass>& out);
void top_k_dense(const ScoringIndex& index, const SparseVec& x, int k, ScoringScratch& scratch,
                 std::vector<ScoredClass>& out);

// Per-thread state of the top-5 hit count, entry t used only by thread t.
struct alignas(64) ThreadHits {
  // hits[k-1]: hits among the top k predictions of this thread's instances.
  std::array<double, 5> hits = {0, 0, 0, 0, 0};
};
struct ScoringTables {
  std::vector<ThreadHits> hit_count;
  std::vector<ScoringScratch> scratch;
};

// num_thread entries each, in their idle state; num_thread >= 1, K >= 0.
ScoringTables make_scoring_tables(int num_thread, int K);

// Instances per unit of work the scoring threads take in turn. Equal blocks
// fixed in advance leave every thread waiting for the slowest one, and a
// thread is slow whenever the machine runs other work on its core; units of
// a few milliseconds keep all threads busy to the end.
constexpr int kScoringChunk = 32;

// Scores every instance of test against the model in one OpenMP region of at
// most tables.scratch.size() threads, which take kScoringChunk instances at a
// time, and adds each thread's top-5 hits (is_hit, metrics.h: a class is
// right when its name is that of one of the instance's labels) to its
// hit_count entry.
// Requires: every class index in the model lies in 0..K-1 (the loader checks
// it). Prints about one hundred progress dots on standard error, no newline.
void score_test_set(const ScoringIndex& index, const Problem& test, ScoringTables& tables);

}  // namespace ostra
