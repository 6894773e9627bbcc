// Accuracy by label frequency: the test labels split into buckets by how
// often the training set carries them, and per bucket the share of the
// top-k hits, precision, recall and coverage.
//
// Buckets hold equal shares of the training label occurrences, rarest
// labels first: on the field's power-law label distributions equal shares
// of labels would put nearly every occurrence in the last bucket and fill
// the others with labels seen once or twice, tied, while equal shares of
// occurrences weigh each bucket alike in P@k. Labels of one training count
// are never split: a group goes to the bucket its occurrences' midpoint
// falls in, so a bucket may stay empty and is then not reported. A test
// label the training set lacks counts 0 and goes to the first bucket.
//
// For bucket b, cut-off k, N instances, Y_i the distinct true labels of
// instance i and h_ib the hits among its k best whose label lies in b:
//   hit share   = sum_i h_ib / sum_i sum_b h_ib
//   P_b@k       = sum_i h_ib / (N k)            (sums over b to P@k)
//   R_b@k       = (1/N) sum_i h_ib / |Y_i|      (sums over b to R@k)
//   coverage@k  = share of b's test labels that are a hit at rank <= k at
//                 least once (weighted by labels, sums to the overall share)
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "predict/metrics.h"

namespace ostra {

struct FrequencyBucket {
  int64_t low = 0, high = 0;  // training occurrences of its labels: least, most
  int64_t train_labels = 0;   // labels of the training set in the bucket
  int64_t labels = 0;         // distinct labels of the test file in it
  int64_t occurrences = 0;    // their occurrences in the test file
  // Per cut-off, in the order of FrequencyTable::at.
  std::vector<double> hit_share, precision, recall, coverage;
};

struct FrequencyTable {
  std::vector<int> at;
  long long instances = 0;
  std::vector<FrequencyBucket> buckets;  // the non-empty ones, rarest first
};

// The sums over the instances added so far.
struct FrequencyCounts {
  std::vector<int> at;
  int num_buckets = 0;
  std::vector<int64_t> train_count;  // by label id; beyond it: 0
  std::vector<int> bucket_of;        // by label id, for train_count's ids
  long long instances = 0;
  // By label id: occurrences in the test instances, and the best rank
  // (from 1) at which it was a hit, 0 for never.
  std::vector<int64_t> test_count;
  std::vector<int> best_hit_rank;
  std::vector<double> hits, recall;  // num_buckets * at.size(), bucket major
};

// train_count[l]: the training instances carrying label id l. buckets >= 1,
// at: the cut-offs (each >= 1). Throws std::invalid_argument when buckets is
// below 1 or no label has a training count above 0.
FrequencyCounts make_frequency_counts(const std::vector<int64_t>& train_count, int buckets,
                                      const std::vector<int>& at);

// Adds one instance: ranked, the predicted label ids best first (below 0:
// no label); truth, its distinct true label ids.
void add_frequency_instance(FrequencyCounts& counts, const int* ranked, int num_ranked,
                            const std::vector<int>& truth);

// The table of the instances added. Throws std::runtime_error when the test
// labels hold none the training set carries (the two are then not in one
// label space); test names the test file in the message.
FrequencyTable frequency_table(const FrequencyCounts& counts, const std::string& test);

// A plain table, one line per bucket, the cut-offs' columns side by side.
void print_frequency_table(std::ostream& out, const FrequencyTable& table);

// {"instances": N, "at": [..], "buckets": [{"low": .., "high": .., ...,
// "precision": [..], ...}, ...]}, numbers at full precision.
std::string frequency_json(const FrequencyTable& table);

// One line {"metrics": {"P@1": .., ...}, "by_frequency": frequency_json}
// (without by_frequency when table is null).
void print_evaluation_json(std::ostream& out, const std::vector<MetricValue>& metrics,
                           const FrequencyTable* table);

}  // namespace ostra
