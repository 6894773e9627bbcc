// The ranking metrics of extreme classification over a set of predictions:
// precision, nDCG, propensity-scored precision and nDCG, recall, at cut-offs.
//
// Labels are ids in one numbering shared by the predictions and the truth
// (the data file's labels joined by name with the training files':
// label_join.h; a model class maps to it by its name: class_labels.h); a
// predicted id below 0 is a class that matches no true label. A prediction
// is a hit, "p_ir in Y_i" below, when its id is one of the true ids: is_hit;
// a label listed again at a later rank of the same line is a miss there.
// This is the one definition of the metrics; ostrapredict, ostrascore's
// top-k accuracy (P@1..5) and the Python package compute them from it. For
// instance i with distinct true labels Y_i, r-th prediction p_ir, cut-off k
// and N instances:
//   P@k      = sum_i |{r <= k : p_ir in Y_i}| / (N k)
//   R@k      = (1/N) sum_i |{r <= k : p_ir in Y_i}| / |Y_i|
//   nDCG@k   = (1/N) sum_i DCG_i / IDCG_i, DCG_i = sum_{r <= k, p_ir in Y_i}
//              1/log2(r+1), IDCG_i = sum_{r <= min(k, |Y_i|)} 1/log2(r+1)
//   PSP@k    = sum_i sum_{r <= k, p_ir in Y_i} q(p_ir) divided by sum_i of the
//              min(k, |Y_i|) largest q(l), l in Y_i, with q = 1/propensity
//   PSnDCG@k = the same with the term of rank r divided by log2(r+1), the
//              largest values of the ideal at the first ranks
// An instance without labels adds 0 to every sum but counts in N.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ostra {

// Whether a prediction, as an id in the truth's numbering, is one of the true
// ids (repeated ones count once: the search stops at the first match).
inline bool is_hit(int predicted, const std::vector<int>& truth) {
  return predicted >= 0 && std::find(truth.begin(), truth.end(), predicted) != truth.end();
}

// Inverse propensities q(l) = 1 + C (N_l + B)^(-A), C = (ln M - 1)(B + 1)^A,
// from a training set of M instances in which label l occurs N_l times.
struct InversePropensity {
  std::vector<double> by_label;  // q(l) for the ids counted
  double unseen = 1.0;           // q of a label the training set lacks
  double of(int label) const {
    return label >= 0 && static_cast<size_t>(label) < by_label.size() ? by_label[label] : unseen;
  }
};

// From label_count[l] = N_l and M training instances; a label beyond
// label_count has N_l = 0. Throws std::invalid_argument, saying why, when C
// is negative (M below 3) or not finite, or a q is not finite and positive.
InversePropensity make_inverse_propensity(const std::vector<int64_t>& label_count, int64_t M,
                                          double A, double B);

// Terms of one instance per cut-off, in this order.
enum MetricTerm { kHits, kDcg, kRecall, kPspGain, kPspIdeal, kPsDcgGain, kPsDcgIdeal, kNumTerms };

// The sums over the instances added so far.
struct MetricSums {
  std::vector<int> at;  // the cut-offs, each >= 1
  long long instances = 0;
  long long labelled = 0;    // instances with at least one label
  std::vector<double> sums;  // at.size() * kNumTerms, cut-off major
};

MetricSums make_metric_sums(const std::vector<int>& at);

// Writes the at.size() * kNumTerms terms of one instance to terms. ranked:
// the predicted ids, best first (fewer than k leave empty ranks); truth: the
// distinct true ids. propensity may be null (the PS terms are then 0).
void instance_terms(const std::vector<int>& at, const int* ranked, int num_ranked,
                    const std::vector<int>& truth, const InversePropensity* propensity,
                    double* terms);

// Adds one instance's terms; labelled tells whether it had a true label.
void add_terms(MetricSums& sums, const double* terms, bool labelled);

// instance_terms and add_terms in one.
void add_instance(MetricSums& sums, const std::vector<int>& ranked, const std::vector<int>& truth,
                  const InversePropensity* propensity);

struct MetricValue {
  std::string name;  // "P@1", "nDCG@3", ...
  double value;
};

// P@k, nDCG@k, then PSP@k and PSnDCG@k when with_propensity, then R@k, each
// for every cut-off in order.
std::vector<MetricValue> metric_values(const MetricSums& sums, bool with_propensity);

// The metric lines "name=value" of metric_values, in the stream's default
// number format; nothing when no instance had a label.
void print_metric_lines(std::ostream& out, const MetricSums& sums, bool with_propensity);

}  // namespace ostra
