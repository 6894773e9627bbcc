// The field's ranking metrics of top-k predictions against true labels.
//
// N instances, prediction p_ir at rank r (class index, -1 for none), Y_i the
// distinct true classes of instance i:
//   P@k      = 1/N sum_i |{r <= k : p_ir in Y_i}| / k
//   R@k      = 1/N sum_i |{r <= k : p_ir in Y_i}| / |Y_i|        (0 when Y_i is empty)
//   nDCG@k   = 1/N sum_i DCG_i / IDCG_i, DCG_i = sum_{r <= k, p_ir in Y_i} 1/log2(r+1),
//              IDCG_i = sum_{r = 1..min(k, |Y_i|)} 1/log2(r+1)   (0 when Y_i is empty)
//   PSP@k    = sum_i sum_{r <= k, p_ir in Y_i} q_{p_ir}
//              / sum_i (sum of the min(k, |Y_i|) largest q_l, l in Y_i)
//   PSnDCG@k = the same with the term at rank r divided by log2(r+1), the
//              ideal's largest values at the first ranks
// with q_l = 1/p_l the inverse propensity of class l.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostra {

// predicted: N x width class indices, row-major; true labels as rows
// [indptr[i], indptr[i+1]) of indices, each class once per row. Every cut-off
// in ks lies in 1..width. Returns ("P@k", value), ("nDCG@k", ...), ("R@k",
// ...) for each k in order, then ("PSP@k", ...) and ("PSnDCG@k", ...) for
// each k when inv_propensity is not empty (one entry per class, as
// make_inverse_propensity in metrics.h gives them; a true class beyond them
// is refused with std::invalid_argument). N = 0 gives 0 everywhere.
std::vector<std::pair<std::string, double>> ranking_metrics(
    const int32_t* predicted, int64_t N, int width, const int64_t* indptr,
    const int32_t* indices, const std::vector<int>& ks,
    const std::vector<double>& inv_propensity);

}  // namespace ostra
