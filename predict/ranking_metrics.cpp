/*
 * Computes ranking metrics for predictions and true labels held in flat arrays. Each row's true
 * classes are made distinct and checked against the propensities, then its terms are computed and
 * added to running sums. After the last row the sums become named values, which are put into the
 * order this interface promises. An empty inv_propensity switches off the propensity metrics
 * throughout.
 */
#include "predict/ranking_metrics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "data/distinct_classes.h"
#include "predict/metrics.h"

namespace ostra {

std::vector<std::pair<std::string, double>> ranking_metrics(
    const int32_t* predicted, int64_t N, int width, const int64_t* indptr, const int32_t* indices,
    const std::vector<int>& ks, const std::vector<double>& inv_propensity) {
  // The terms and sums of the prediction program, over rows held in memory.
  const bool scored = !inv_propensity.empty();
  InversePropensity q;
  q.by_label = inv_propensity;
  MetricSums sums = make_metric_sums(ks);
  // One row's terms, kNumTerms for each cut-off; the buffer is reused from row to row.
  std::vector<double> terms(ks.size() * kNumTerms);
  std::vector<int> ranked(width), truth;
  for (int64_t i = 0; i < N; ++i) {
    truth.assign(indices + indptr[i], indices + indptr[i + 1]);
    // The check below reads only truth.back(), so it relies on the classes being in ascending
    // order here. With 4 propensities, class 3 passes and class 4 is refused.
    make_distinct(truth);
    // Values for classes the propensities do not cover would be made up.
    if (scored && !truth.empty() && static_cast<size_t>(truth.back()) >= inv_propensity.size())
      throw std::invalid_argument("true class " + std::to_string(truth.back()) +
                                  " has no propensity (" + std::to_string(inv_propensity.size()) +
                                  " given)");
    // Row i starts at i * width: with width 5, row 2 is entries 10 to 14.
    ranked.assign(predicted + i * width, predicted + (i + 1) * width);
    instance_terms(ks, ranked.data(), width, truth, scored ? &q : nullptr, terms.data());
    add_terms(sums, terms.data(), !truth.empty());
  }
  std::vector<std::pair<std::string, double>> by_name;
  for (const MetricValue& m : metric_values(sums, scored)) by_name.emplace_back(m.name, m.value);
  // This interface lists P, nDCG and R per cut-off, then PSP and PSnDCG.
  const auto value = [&](const std::string& name) {
    for (const auto& [n, v] : by_name)
      if (n == name) return v;
    // A name that metric_values did not give yields 0, so the names built below must be spelled as
    // it spells them.
    return 0.0;
  };
  std::vector<std::pair<std::string, double>> out;
  // Cut-offs 1 and 3 give P@1, nDCG@1, R@1, P@3, nDCG@3, R@3.
  for (int k : ks)
    for (const char* m : {"P", "nDCG", "R"}) {
      const std::string name = std::string(m) + "@" + std::to_string(k);
      out.emplace_back(name, value(name));
    }
  if (scored)
    for (int k : ks)
      for (const char* m : {"PSP", "PSnDCG"}) {
        const std::string name = std::string(m) + "@" + std::to_string(k);
        out.emplace_back(name, value(name));
      }
  return out;
}

}  // namespace ostra
