// Accuracy by label frequency; definitions in label_frequency.h.
#include "predict/label_frequency.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace ostra {

// Splits labels into buckets by training count, gathers hits per bucket and cut-off one instance
// at a time, then turns the sums into ratios and prints them as text or JSON. The bucket of each
// label is fixed here, before any instance is added; adding instances only accumulates in
// FrequencyCounts, and frequency_table reads it without changing it, so a table can be taken at
// any point. Hits and recall are flat arrays with one row of cut-offs per bucket, and the later
// steps index them in that same layout.
FrequencyCounts make_frequency_counts(const std::vector<int64_t>& train_count, int buckets,
                                      const std::vector<int>& at) {
  if (buckets < 1)
    throw std::invalid_argument("the labels need at least 1 bucket, not " +
                                std::to_string(buckets));
  FrequencyCounts c;
  c.at = at;
  c.num_buckets = buckets;
  c.train_count = train_count;
  c.bucket_of.assign(train_count.size(), 0);
  std::vector<int> order;
  int64_t total = 0;
  for (size_t l = 0; l < train_count.size(); ++l)
    if (train_count[l] > 0) {
      order.push_back(static_cast<int>(l));
      total += train_count[l];
    }
  // Also keeps the division by total below from meeting zero.
  if (total == 0) throw std::invalid_argument("the training labels hold no occurrence");
  // Ascending order puts equal counts next to each other, which the grouping loop relies on.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return train_count[a] < train_count[b]; });
  // Each group of one count goes where the midpoint of its occurrences
  // falls among the B equal shares.
  int64_t before = 0;
  for (size_t g = 0; g < order.size();) {
    size_t end = g;
    int64_t group = 0;
    while (end < order.size() && train_count[order[end]] == train_count[order[g]])
      group += train_count[order[end++]];
    // With counts 1, 1, 2, 4 and 2 buckets, total is 8: the midpoints are 1, 3 and 6, giving 0.25,
    // 0.75 and 1.5, so the first three labels go to bucket 0 and the last to bucket 1.
    const double midpoint = static_cast<double>(before) + group / 2.0;
    // A midpoint lies below total, so the quotient should stay below buckets; min holds the index
    // in range should rounding lift it.
    const int b = std::min(buckets - 1, static_cast<int>(buckets * midpoint / total));
    for (; g < end; ++g) c.bucket_of[order[g]] = b;
    before += group;
  }
  c.hits.assign(static_cast<size_t>(buckets) * at.size(), 0.0);
  c.recall.assign(c.hits.size(), 0.0);
  return c;
}

namespace {

// A label the training set lacks (no id, or count 0) belongs to bucket 0.
int bucketOf(const FrequencyCounts& c, int label) {
  // The cast makes a negative id huge, so it fails the bound like an id past the end.
  return static_cast<size_t>(label) < c.bucket_of.size() ? c.bucket_of[label] : 0;
}

int64_t trainCount(const FrequencyCounts& c, int label) {
  return static_cast<size_t>(label) < c.train_count.size() ? c.train_count[label] : 0;
}

}  // namespace

// Updates the running sums for one instance. Truth must be free of duplicates, since its size sets
// the recall share and each entry counts as one occurrence.
void add_frequency_instance(FrequencyCounts& c, const int* ranked, int num_ranked,
                            const std::vector<int>& truth) {
  ++c.instances;
  // The instance is counted before this return, so one without labels still enlarges the
  // denominators of precision and recall; returning also avoids dividing by zero below.
  if (truth.empty()) return;
  for (int l : truth) {
    // Both arrays grow together to cover every true label, so a hit, which must be in truth, can
    // index them unchecked further down.
    if (static_cast<size_t>(l) >= c.test_count.size()) {
      c.test_count.resize(l + 1, 0);
      c.best_hit_rank.resize(l + 1, 0);
    }
    ++c.test_count[l];
  }
  const double share = 1.0 / static_cast<double>(truth.size());
  const size_t cut_offs = c.at.size();
  for (int r = 0; r < num_ranked; ++r) {
    const int l = ranked[r];
    // A miss or an unknown label is skipped but still uses up its rank.
    if (l < 0 || std::find(truth.begin(), truth.end(), l) == truth.end()) continue;
    const int rank = r + 1;
    if (c.best_hit_rank[l] == 0 || rank < c.best_hit_rank[l]) c.best_hit_rank[l] = rank;
    const size_t row = static_cast<size_t>(bucketOf(c, l)) * cut_offs;
    // A hit counts at every cut-off it reaches: with cut-offs 1, 3, 5, rank 2 adds to the last two
    // columns.
    for (size_t a = 0; a < cut_offs; ++a)
      if (rank <= c.at[a]) {
        c.hits[row + a] += 1;
        c.recall[row + a] += share;
      }
  }
}

// Works in two passes, training labels first and test labels second, because a bucket's range
// comes from the former and may then be lowered to 0 by test labels unknown to training.
FrequencyTable frequency_table(const FrequencyCounts& c, const std::string& test) {
  const size_t cut_offs = c.at.size();
  const int64_t unset = std::numeric_limits<int64_t>::max();
  std::vector<FrequencyBucket> all(c.num_buckets);
  for (FrequencyBucket& b : all) {
    b.low = unset;
    b.coverage.assign(cut_offs, 0.0);
  }
  for (size_t l = 0; l < c.train_count.size(); ++l)
    if (c.train_count[l] > 0) {
      FrequencyBucket& b = all[c.bucket_of[l]];
      ++b.train_labels;
      b.low = std::min(b.low, c.train_count[l]);
      b.high = std::max(b.high, c.train_count[l]);
    }
  int64_t test_occurrences = 0, known_occurrences = 0;
  for (size_t l = 0; l < c.test_count.size(); ++l) {
    // Ids that were only passed over when the array was resized have no occurrence and are not
    // test labels.
    if (c.test_count[l] == 0) continue;
    const int label = static_cast<int>(l);
    FrequencyBucket& b = all[bucketOf(c, label)];
    ++b.labels;
    b.occurrences += c.test_count[l];
    test_occurrences += c.test_count[l];
    if (trainCount(c, label) > 0)
      known_occurrences += c.test_count[l];
    else
      b.low = 0;
    // The best rank alone decides coverage, so a label hit in many instances counts once per
    // cut-off.
    for (size_t a = 0; a < cut_offs; ++a)
      if (c.best_hit_rank[l] > 0 && c.best_hit_rank[l] <= c.at[a]) b.coverage[a] += 1;
  }
  // A test set without any label passes this check and yields zero ratios.
  if (test_occurrences > 0 && known_occurrences == 0)
    throw std::runtime_error(test + ": none of its " + std::to_string(test_occurrences) +
                             " label occurrences names a label of the training set: the two "
                             "are not in one label space");

  std::vector<double> total_hits(cut_offs, 0.0);
  for (int b = 0; b < c.num_buckets; ++b)
    for (size_t a = 0; a < cut_offs; ++a) total_hits[a] += c.hits[b * cut_offs + a];
  // A zero denominator gives 0 instead of NaN, as for hit_share when a cut-off has no hits at all.
  const auto ratio = [](double num, double den) { return den > 0 ? num / den : 0.0; };
  FrequencyTable t;
  t.at = c.at;
  t.instances = c.instances;
  const double n = static_cast<double>(c.instances);
  for (int i = 0; i < c.num_buckets; ++i) {
    FrequencyBucket& b = all[i];
    // Skipping a bucket with neither kind of label also keeps the unset low out of the table.
    if (b.train_labels == 0 && b.labels == 0) continue;
    for (size_t a = 0; a < cut_offs; ++a) {
      const double hits = c.hits[i * cut_offs + a];
      b.hit_share.push_back(ratio(hits, total_hits[a]));
      // For example, 3 hits at cut-off 5 over 10 instances give 3 / 50 = 0.06.
      b.precision.push_back(ratio(hits, n * c.at[a]));
      b.recall.push_back(ratio(c.recall[i * cut_offs + a], n));
      // Until here coverage held a number of labels; now it becomes a share of the bucket's test
      // labels.
      b.coverage[a] = ratio(b.coverage[a], static_cast<double>(b.labels));
    }
    t.buckets.push_back(std::move(b));
  }
  return t;
}

namespace {

// Appends to line the figures of one cut-off column group.
void appendFigures(std::string& line, const std::vector<double>& values) {
  char cell[32];
  for (double v : values) {
    std::snprintf(cell, sizeof cell, " %7.4f", v);
    line += cell;
  }
}

}  // namespace

void print_frequency_table(std::ostream& out, const FrequencyTable& t) {
  // Header: the fixed columns, then one group of columns per figure, each
  // group one column per cut-off.
  char cell[96];
  std::string line = "bucket       train_freq train_labels   labels  test_occ";
  const char* figures[] = {"share", "P", "R", "cov"};
  for (const char* f : figures)
    for (int k : t.at) {
      std::snprintf(cell, sizeof cell, " %7s", (std::string(f) + "@" + std::to_string(k)).c_str());
      line += cell;
    }
  out << line << '\n';
  for (size_t i = 0; i < t.buckets.size(); ++i) {
    const FrequencyBucket& b = t.buckets[i];
    const std::string range = std::to_string(b.low) + "-" + std::to_string(b.high);
    // The number shown is the position among reported buckets, so it shifts when an empty bucket
    // was left out.
    std::snprintf(cell, sizeof cell, "%6zu %16s %12lld %8lld %9lld", i + 1, range.c_str(),
                  static_cast<long long>(b.train_labels), static_cast<long long>(b.labels),
                  static_cast<long long>(b.occurrences));
    line = cell;
    appendFigures(line, b.hit_share);
    appendFigures(line, b.precision);
    appendFigures(line, b.recall);
    appendFigures(line, b.coverage);
    out << line << '\n';
  }
  out.flush();
}

namespace {

std::string number(double v) {
  char text[40];
  // Seventeen significant digits let a reader recover the same double.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string numberList(const std::vector<double>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + number(values[i]);
  return s + "]";
}

}  // namespace

std::string frequency_json(const FrequencyTable& t) {
  std::string s = "{\"instances\": " + std::to_string(t.instances) + ", \"at\": [";
  for (size_t a = 0; a < t.at.size(); ++a) s += (a ? ", " : "") + std::to_string(t.at[a]);
  s += "], \"buckets\": [";
  for (size_t i = 0; i < t.buckets.size(); ++i) {
    const FrequencyBucket& b = t.buckets[i];
    s += (i ? ", " : "");
    s += "{\"low\": " + std::to_string(b.low) + ", \"high\": " + std::to_string(b.high) +
         ", \"train_labels\": " + std::to_string(b.train_labels) +
         ", \"labels\": " + std::to_string(b.labels) +
         ", \"occurrences\": " + std::to_string(b.occurrences) +
         ", \"hit_share\": " + numberList(b.hit_share) +
         ", \"precision\": " + numberList(b.precision) + ", \"recall\": " + numberList(b.recall) +
         ", \"coverage\": " + numberList(b.coverage) + "}";
  }
  return s + "]}";
}

void print_evaluation_json(std::ostream& out, const std::vector<MetricValue>& metrics,
                           const FrequencyTable* table) {
  std::string s = "{\"metrics\": {";
  // Metric names are written as they stand, so they must need no JSON escaping.
  for (size_t i = 0; i < metrics.size(); ++i)
    s += (i ? ", \"" : "\"") + metrics[i].name + "\": " + number(metrics[i].value);
  s += "}";
  if (table != nullptr) s += ", \"by_frequency\": " + frequency_json(*table);
  out << s << "}\n";
  out.flush();
}

}  // namespace ostra
