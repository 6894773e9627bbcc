// The labels of a test file joined by name to a training file's: the
// metrics and the predicted labels do not depend on which file was read
// first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "input/data_source.h"
#include "predict/label_join.h"
#include "predict/metrics.h"
#include "predict/propensity_file.h"
#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::TempDir;
using fixture::writeFile;

// The training file names b before a and holds one label (z) the test file
// lacks; the test file names d, which the training file lacks, first.
const char* const kTraining = "b,a 1:1\nz 2:1\na 3:1\nb,a,a 1:1\n";
const char* const kTest = "d,a 1:1\nb 2:1\na 1:1\nb,d 1:1\n";
// Each test instance ranks these names, best first.
const std::vector<std::string> kRanking = {"a", "z", "b", "d"};

struct Outcome {
  std::vector<double> sums;                     // every metric term
  std::vector<std::vector<std::string>> truth;  // each instance's labels by name
  std::vector<std::string> ranked_names;        // the ranking's joint ids, named
};

// Reads the two files in the order asked, the test file a row at a time,
// then joins and scores them as the prediction program does.
Outcome evaluate(const TempDir& dir, bool training_first) {
  TrainingLabels training;
  ClassDictionary test_classes;
  std::vector<std::vector<std::string>> new_names;  // per block
  Problem test;
  const auto read_test = [&] {
    DataSource source(dir / "test.txt", false, "", "", true, test_classes);
    for (;;) {
      const size_t known = test_classes.names.size();
      Problem block;
      if (source.read_block(block, 1) == 0) break;
      new_names.emplace_back(test_classes.names.begin() + known, test_classes.names.end());
      for (std::vector<int>& y : block.labels) test.labels.push_back(std::move(y));
    }
  };
  if (training_first) {
    training = read_training_labels(dir / "train.txt");
    read_test();
  } else {
    read_test();
    training = read_training_labels(dir / "train.txt");
  }

  LabelJoin join;
  const InversePropensity q = make_inverse_propensity(
      join.add_counts(training.classes, training.count), training.instances, 0.55, 1.5);
  for (const std::vector<std::string>& names : new_names) join.add_test_names(names);
  join.to_joint(test.labels);

  Outcome out;
  std::vector<int> ranked;
  for (const std::string& name : kRanking) {
    ranked.push_back(join.find(name));
    out.ranked_names.push_back(join.names().at(ranked.back()));
  }
  MetricSums sums = make_metric_sums({1, 2, 3});
  for (std::vector<int> y : test.labels) {
    std::vector<std::string> names;
    for (int l : y) names.push_back(join.names().at(l));
    out.truth.push_back(names);
    std::sort(y.begin(), y.end());
    y.erase(std::unique(y.begin(), y.end()), y.end());
    add_instance(sums, ranked, y, &q);
  }
  out.sums = sums.sums;
  return out;
}

TEST(LabelJoin, MetricsAndPredictionsWhicheverFileIsReadFirst) {
  TempDir dir;
  writeFile(dir / "train.txt", kTraining);
  writeFile(dir / "test.txt", kTest);
  const Outcome first = evaluate(dir, true);
  const Outcome second = evaluate(dir, false);
  EXPECT_EQ(first.ranked_names, kRanking);
  EXPECT_EQ(second.ranked_names, kRanking);
  const std::vector<std::vector<std::string>> truth = {{"d", "a"}, {"b"}, {"a"}, {"b", "d"}};
  EXPECT_EQ(first.truth, truth);
  EXPECT_EQ(second.truth, truth);
  ASSERT_EQ(first.sums.size(), second.sums.size());
  EXPECT_EQ(std::memcmp(first.sums.data(), second.sums.data(), first.sums.size() * sizeof(double)),
            0);

  // PSP@1 by hand, M = 4: a is carried by 3 instances, b by 2, d by none.
  // Rank 1 is a: a hit in instances 1 and 3; the ideal takes each
  // instance's largest q: q(d), q(b), q(a), q(d).
  const double C = (std::log(4.0) - 1.0) * std::pow(2.5, 0.55);
  const auto q = [C](double n) { return 1.0 + C * std::pow(n + 1.5, -0.55); };
  EXPECT_DOUBLE_EQ(first.sums[kPspGain], 2 * q(3));
  EXPECT_DOUBLE_EQ(first.sums[kPspIdeal], 2 * q(0) + q(2) + q(3));
}

TEST(LabelJoin, TrainingIdsFirstThenCountsThenTestNames) {
  ClassDictionary training, counted;
  for (const char* name : {"b", "a"}) training.intern(name);
  for (const char* name : {"c", "a"}) counted.intern(name);
  LabelJoin join;
  EXPECT_EQ(join.add_counts(training, {5, 7}), (std::vector<int64_t>{5, 7}));
  // The counts file's a keeps the training file's id; its c comes next.
  EXPECT_EQ(join.add_counts(counted, {2, 9}), (std::vector<int64_t>{0, 9, 2}));
  join.add_test_names({"x", "b"});
  join.add_test_names({"c"});
  EXPECT_EQ(join.names(), (std::vector<std::string>{"b", "a", "c", "x"}));
  std::vector<std::vector<int>> labels = {{0, 1}, {2}, {}};  // x,b / c / none
  join.to_joint(labels);
  EXPECT_EQ(labels, (std::vector<std::vector<int>>{{3, 0}, {2}, {}}));
  EXPECT_EQ(join.find("a"), 1);
  EXPECT_EQ(join.find("nowhere"), -1);
}

}  // namespace

}  // namespace ostra
