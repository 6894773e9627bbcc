#include "ranking_metrics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

std::vector<double> inverse_propensity(const std::vector<int64_t>& counts, int64_t M,
                                       double a, double b) {
  const double C = (std::log(static_cast<double>(M)) - 1.0) * std::pow(b + 1.0, a);
  std::vector<double> q(counts.size());
  for (size_t l = 0; l < counts.size(); ++l)
    q[l] = 1.0 + C * std::pow(static_cast<double>(counts[l]) + b, -a);
  return q;
}

std::vector<std::pair<std::string, double>> ranking_metrics(
    const int32_t* predicted, int64_t N, int width, const int64_t* indptr,
    const int32_t* indices, const std::vector<int>& ks,
    const std::vector<double>& inv_propensity) {
  const bool scored = !inv_propensity.empty();
  const auto q = [&](int32_t l) {
    return l >= 0 && static_cast<size_t>(l) < inv_propensity.size() ? inv_propensity[l] : 1.0;
  };
  const size_t n_ks = ks.size();
  std::vector<double> p(n_ks), r(n_ks), ndcg(n_ks), psp(n_ks), psp_ideal(n_ks), psndcg(n_ks),
      psndcg_ideal(n_ks);
  std::unordered_set<int32_t> truth;
  std::vector<double> true_q;
  for (int64_t i = 0; i < N; ++i) {
    truth.clear();
    true_q.clear();
    for (int64_t e = indptr[i]; e < indptr[i + 1]; ++e)
      if (truth.insert(indices[e]).second) true_q.push_back(q(indices[e]));
    std::sort(true_q.begin(), true_q.end(), std::greater<double>());
    const int n_true = static_cast<int>(truth.size());
    const int32_t* row = predicted + i * width;
    for (size_t s = 0; s < n_ks; ++s) {
      const int k = ks[s];
      double hits = 0, dcg = 0, idcg = 0, gain = 0, gain_d = 0, ideal = 0, ideal_d = 0;
      for (int rank = 1; rank <= k; ++rank) {
        const double discount = 1.0 / std::log2(rank + 1.0);
        const int32_t c = row[rank - 1];
        if (c >= 0 && truth.count(c) != 0) {
          hits += 1;
          dcg += discount;
          gain += q(c);
          gain_d += q(c) * discount;
        }
        if (rank <= n_true) {
          idcg += discount;
          ideal += true_q[rank - 1];
          ideal_d += true_q[rank - 1] * discount;
        }
      }
      p[s] += hits / k;
      if (n_true > 0) {
        r[s] += hits / n_true;
        ndcg[s] += dcg / idcg;
      }
      psp[s] += gain;
      psp_ideal[s] += ideal;
      psndcg[s] += gain_d;
      psndcg_ideal[s] += ideal_d;
    }
  }
  const auto mean = [&](double sum) { return N > 0 ? sum / static_cast<double>(N) : 0.0; };
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::vector<std::pair<std::string, double>> out;
  for (size_t s = 0; s < n_ks; ++s) {
    const std::string at = "@" + std::to_string(ks[s]);
    out.emplace_back("P" + at, mean(p[s]));
    out.emplace_back("nDCG" + at, mean(ndcg[s]));
    out.emplace_back("R" + at, mean(r[s]));
  }
  if (scored)
    for (size_t s = 0; s < n_ks; ++s) {
      const std::string at = "@" + std::to_string(ks[s]);
      out.emplace_back("PSP" + at, ratio(psp[s], psp_ideal[s]));
      out.emplace_back("PSnDCG" + at, ratio(psndcg[s], psndcg_ideal[s]));
    }
  return out;
}
