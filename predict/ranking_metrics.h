// The field's ranking metrics of top-k predictions held in memory against
// true labels, as metrics.h defines them (P@k, nDCG@k, R@k, PSP@k,
// PSnDCG@k; an instance without labels counts in N and adds 0), for the
// Python package.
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
    const int32_t* predicted, int64_t N, int width, const int64_t* indptr, const int32_t* indices,
    const std::vector<int>& ks, const std::vector<double>& inv_propensity);

}  // namespace ostra
