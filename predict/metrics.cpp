// The ranking metrics; definitions in metrics.h.
#include "predict/metrics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ostra {

InversePropensity make_inverse_propensity(const std::vector<int64_t>& label_count, int64_t M,
                                          double A, double B) {
  // The constructor of all weights: with A = 1, B = 1 and M = 100, C is (4.605 - 1) * 2, about
  // 7.21.
  const double C = (std::log(static_cast<double>(M)) - 1.0) * std::pow(B + 1.0, A);
  const auto number = [](double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };
  const std::string constants = "A " + number(A) + " and B " + number(B);
  // A negative C turns the rarest labels' weights negative, and a NaN or an
  // infinite one makes every propensity-scored figure meaningless: such
  // figures would print as plain numbers.
  if (!std::isfinite(C))
    throw std::invalid_argument("the propensity constants " + constants +
                                " give C = (ln M - 1)(B + 1)^A = " + number(C) +
                                ", not a finite number (B + 1 must be positive)");
  // With B + 1 positive the sign is that of ln M - 1: about -0.31 for M = 2 and 0.10 for M = 3. A
  // NaN would compare false here, so the finite test has to come first.
  if (C < 0)
    throw std::invalid_argument("the propensity file holds " + std::to_string(M) + " instance" +
                                (M == 1 ? "" : "s") +
                                ": C = (ln M - 1)(B + 1)^A is negative below 3 instances");
  const auto of_count = [&](int64_t n) {
    // With positive A, rarer labels weigh more: for C = 2, A = 1 and B = 1, a label never seen
    // gets 1 + 2/1 = 3, one seen 3 times gets 1 + 2/4 = 1.5.
    const double q = 1.0 + C * std::pow(static_cast<double>(n) + B, -A);
    if (!std::isfinite(q) || q <= 0)
      throw std::invalid_argument("the propensity constants " + constants + " give a label seen " +
                                  std::to_string(n) + " times the inverse propensity " + number(q) +
                                  ", not a finite positive number" +
                                  (n + B <= 0 ? " (N + B must be positive)" : ""));
    return q;
  };
  InversePropensity q;
  q.by_label.resize(label_count.size());
  for (size_t l = 0; l < label_count.size(); ++l) q.by_label[l] = of_count(label_count[l]);
  // Computed even when every label has a count, so B = 0 with a positive A is refused whatever the
  // counts are: 0 to the power -A is infinite.
  q.unseen = of_count(0);
  return q;
}

MetricSums make_metric_sums(const std::vector<int>& at) {
  MetricSums s;
  s.at = at;
  // Three cut-offs take 3 * 7 = 21 sums; the kDcg sum of the second one lies at 1 * 7 + 1 = 8.
  s.sums.assign(at.size() * kNumTerms, 0.0);
  return s;
}

namespace {

// 1/log2(r+1) for rank r from 1.
double discount(int r) { return 1.0 / std::log2(r + 1.0); }

// Whether ranked[r] came at an earlier rank too: a label listed twice in
// one prediction line is one hit, at its first rank, not two.
bool ranked_before(const int* ranked, int r) {
  // The search stops short of r itself; at r = 0 the range is empty and the answer is false.
  return std::find(ranked, ranked + r, ranked[r]) != ranked + r;
}

}  // namespace

void instance_terms(const std::vector<int>& at, const int* ranked, int num_ranked,
                    const std::vector<int>& truth, const InversePropensity* propensity,
                    double* terms) {
  std::fill(terms, terms + at.size() * kNumTerms, 0.0);
  // The terms are already zeroed, and going on would divide by a zero idcg and a zero label count.
  if (truth.empty()) return;
  const int deepest = at.empty() ? 0 : *std::max_element(at.begin(), at.end());
  // Propensity weights of the true labels, largest first, for the ideals.
  thread_local std::vector<double> ideal;
  // The buffer outlives the call to spare an allocation per instance, so the last instance's
  // weights must go first.
  ideal.clear();
  if (propensity != nullptr) {
    for (int l : truth) ideal.push_back(propensity->of(l));
    std::sort(ideal.begin(), ideal.end(), std::greater<double>());
  }
  const int labels = static_cast<int>(truth.size());
  // Running sums over ranks 1..r, read off at each cut-off.
  double hits = 0, dcg = 0, idcg = 0, psp = 0, psp_ideal = 0, psdcg = 0, psdcg_ideal = 0;
  int r = 0;
  for (size_t a = 0; a < at.size(); ++a) {
    // Cut-offs may come in any order; restart when one is below the last.
    if (at[a] < r) {
      // For cut-offs 1, 3, 5 each rank is visited once; for 5, 3 the sums already cover rank 5 and
      // have to be rebuilt from rank 1.
      r = 0;
      hits = dcg = idcg = psp = psp_ideal = psdcg = psdcg_ideal = 0;
    }
    for (; r < at[a] && r < deepest; ++r) {
      const int rank = r + 1;
      // Ranks past num_ranked count as misses, but the loop still visits them because the ideal
      // sums below go on growing. The cheap bound test also guards the read of ranked[r].
      if (r < num_ranked && is_hit(ranked[r], truth) && !ranked_before(ranked, r)) {
        hits += 1;
        dcg += discount(rank);
        if (propensity != nullptr) {
          const double q = propensity->of(ranked[r]);
          psp += q;
          psdcg += q * discount(rank);
        }
      }
      // The ideal ranking has one label per rank and ends after the last true label, which also
      // keeps r inside ideal.
      if (r < labels) {
        idcg += discount(rank);
        if (propensity != nullptr) {
          psp_ideal += ideal[r];
          psdcg_ideal += ideal[r] * discount(rank);
        }
      }
    }
    double* t = terms + a * kNumTerms;
    t[kHits] = hits;
    // idcg is at least 1, as rank 1 adds 1/log2(2) and cut-offs start at 1. For ranked 7, 4, 9,
    // truth 4, 9 and cut-off 3, dcg is 0.631 + 0.5 = 1.131, idcg is 1 + 0.631 = 1.631 and the term
    // is about 0.693.
    t[kDcg] = dcg / idcg;
    t[kRecall] = hits / labels;
    t[kPspGain] = psp;
    // Gain and ideal are kept apart, not divided here as for nDCG: metric_values divides their
    // sums over all instances.
    t[kPspIdeal] = psp_ideal;
    t[kPsDcgGain] = psdcg;
    t[kPsDcgIdeal] = psdcg_ideal;
  }
}

void add_terms(MetricSums& sums, const double* terms, bool labelled) {
  // Unlabelled instances count too, since N is the divisor of P, nDCG and R.
  ++sums.instances;
  if (labelled) ++sums.labelled;
  for (size_t i = 0; i < sums.sums.size(); ++i) sums.sums[i] += terms[i];
}

void add_instance(MetricSums& sums, const std::vector<int>& ranked, const std::vector<int>& truth,
                  const InversePropensity* propensity) {
  std::vector<double> terms(sums.at.size() * kNumTerms);
  instance_terms(sums.at, ranked.data(), static_cast<int>(ranked.size()), truth, propensity,
                 terms.data());
  add_terms(sums, terms.data(), !truth.empty());
}

std::vector<MetricValue> metric_values(const MetricSums& sums, bool with_propensity) {
  const double n = static_cast<double>(sums.instances);
  const auto term = [&](size_t a, int t) { return sums.sums[a * kNumTerms + t]; };
  // A zero divisor gives 0 instead of NaN, as when there are no instances or no instance has a
  // label.
  const auto ratio = [](double num, double den) { return den > 0 ? num / den : 0.0; };
  std::vector<MetricValue> out;
  const auto each = [&](const char* name, auto value) {
    for (size_t a = 0; a < sums.at.size(); ++a)
      out.push_back({std::string(name) + "@" + std::to_string(sums.at[a]), value(a)});
  };
  // 6 hits over 4 instances at cut-off 5 give 6 / (4 * 5) = 0.3, also when some lines list fewer
  // than 5 predictions.
  each("P", [&](size_t a) { return ratio(term(a, kHits), n * sums.at[a]); });
  each("nDCG", [&](size_t a) { return ratio(term(a, kDcg), n); });
  if (with_propensity) {
    each("PSP", [&](size_t a) { return ratio(term(a, kPspGain), term(a, kPspIdeal)); });
    each("PSnDCG", [&](size_t a) { return ratio(term(a, kPsDcgGain), term(a, kPsDcgIdeal)); });
  }
  each("R", [&](size_t a) { return ratio(term(a, kRecall), n); });
  return out;
}

void print_metric_lines(std::ostream& out, const MetricSums& sums, bool with_propensity) {
  // Without a true label every figure would be a 0 that says nothing about the predictions.
  if (sums.labelled == 0) return;
  for (const MetricValue& m : metric_values(sums, with_propensity))
    out << m.name << '=' << m.value << '\n';
  out.flush();
}

}  // namespace ostra
