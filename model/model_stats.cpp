#include "model/model_stats.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ostra {

namespace {

// The nearest-rank q-quantile of sorted counts (q in (0, 1]): the element at
// rank ceil(q n), counted from 1, taken in integers so that 0.9 n is exact.
int64_t nearestRank(const std::vector<int64_t>& sorted, int tenths) {
  const size_t n = sorted.size();
  const size_t rank = (n * tenths + 9) / 10;
  return sorted[rank == 0 ? 0 : rank - 1];
}

// A std::string keeps a name of up to 15 characters inside itself (the
// short-string buffer of the standard libraries of this platform) and a longer
// one in a heap block of its capacity plus the terminator.
int64_t nameBytes(const std::string& s) {
  return static_cast<int64_t>(sizeof(std::string)) +
         (s.capacity() > 15 ? static_cast<int64_t>(s.capacity()) + 1 : 0);
}

}  // namespace

CountSpread count_spread(std::vector<int64_t> counts) {
  CountSpread s;
  if (counts.empty()) return s;
  std::sort(counts.begin(), counts.end());
  s.min = counts.front();
  s.median = nearestRank(counts, 5);
  s.p90 = nearestRank(counts, 9);
  s.max = counts.back();
  return s;
}

ModelStats model_stats(const StaticModel& model) {
  ModelStats s;
  s.K = model.K;
  s.D = model.D;
  s.weights = static_cast<int64_t>(model.w.entries());
  s.bias_weights = model.D > 0 ? static_cast<int64_t>(model.w[0].size()) : 0;
  s.other_weights = s.weights - s.bias_weights;

  std::vector<int64_t> per_class(model.K, 0);
  std::vector<int64_t> per_feature;
  per_feature.reserve(model.D > 0 ? model.D - 1 : 0);
  for (int j = 1; j < model.D; ++j) {
    const WeightList list = model.w[j];
    per_feature.push_back(static_cast<int64_t>(list.size()));
    for (const auto& [c, v] : list) ++per_class[c];
  }
  s.bias_only_classes =
      static_cast<int>(std::count(per_class.begin(), per_class.end(), int64_t{0}));
  s.per_class = count_spread(std::move(per_class));
  s.per_feature = count_spread(std::move(per_feature));

  // The store: a class index and a weight per entry, an offset per list and
  // one more; the names; the dictionary's slots.
  s.memory_bytes = s.weights * static_cast<int64_t>(sizeof(int32_t) + sizeof(double)) +
                   (static_cast<int64_t>(model.D) + 1) * static_cast<int64_t>(sizeof(int64_t)) +
                   static_cast<int64_t>(model.name_slots.size() * sizeof(int32_t)) +
                   static_cast<int64_t>(sizeof(StaticModel));
  for (const std::string& name : model.label_name_list) s.memory_bytes += nameBytes(name);
  return s;
}

}  // namespace ostra
