// Shared record types of the trainer and the predictor.
#pragma once

#include <utility>
#include <vector>

namespace ostra {

// An ordered list of (index, value) pairs. Depending on its role the index is
// a feature (data row, weight vector) or an instance (feature column). Nothing
// sorts or merges it unless the caller says so.
using SparseVec = std::vector<std::pair<int, double>>;

// Orders int indices by descending score: a before b when score[a] > score[b].
// Equal scores keep no defined order.
struct ScoreComp {
  const double* score;
  explicit ScoreComp(const double* s) : score(s) {}
  bool operator()(int a, int b) const { return score[a] > score[b]; }
};

// Marks a score not yet computed in a per-thread score buffer; compared exactly.
constexpr double kUnscored = -1e300;

}  // namespace ostra
