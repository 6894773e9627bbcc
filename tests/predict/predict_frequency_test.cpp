// Accuracy by label frequency: the buckets, every figure of a hand-built
// case, the figures' sums against the overall metrics, and the programs'
// option, output forms and refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "predict/label_frequency.h"
#include "predict/metrics.h"
#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

// Training counts by label id: a 6, b 3, c 2, d 1 (ids 0..3); id 4 (e) is
// a test label the training set lacks. With 3 buckets of 4 occurrences
// each: {d, c} (midpoints 0.5 and 2), {b} (4.5), {a} (9).
const std::vector<int64_t> kTrainCount = {6, 3, 2, 1};
// Names for the label ids 0 to 4, so that the rankings below read as letters. E is 4, one past the
// end of kTrainCount.
enum { A, B, C, D, E };

// One test line: ranked holds the predicted label ids, best first, and truth the ids it really
// carries.
struct Instance {
  std::vector<int> ranked, truth;
};
// Hits at cut-off 1: a (instance 0), c (2); at 3 also d, b, e and a (3).
const std::vector<Instance> kInstances = {
    {{A, B, D}, {A, D}}, {{A, B, C}, {B}}, {{C, A, E}, {C, E}}, {{B, A, C}, {A}}};

// Counts the four instances at cut-offs 1 and 3 into 3 buckets. With sums given, the same
// instances also go into the overall metrics, so that both results rest on the same data and can
// be compared. The file name is what frequency_table puts before a refusal.
FrequencyTable handBuiltTable(MetricSums* sums) {
  FrequencyCounts counts = make_frequency_counts(kTrainCount, 3, {1, 3});
  for (const Instance& i : kInstances) {
    add_frequency_instance(counts, i.ranked.data(), static_cast<int>(i.ranked.size()), i.truth);
    if (sums != nullptr) add_instance(*sums, i.ranked, i.truth, nullptr);
  }
  return frequency_table(counts, "test.txt");
}

// A bucket's figures count only the hits on its own labels but divide by the totals of the whole
// test set. Bucket 1 at cut-off 3 has the hits d, c and e: share 3 of 6, precision 3 / (4 * 3),
// and recall (1/2 + 2/2) / 4, since instances 0 and 2 carry two labels each.
TEST(ByFrequency, EveryFigureOfAHandBuiltCase) {
  struct Expected {
    // low and high bound the training counts in the bucket. train_labels leaves out labels the
    // training set lacks, whereas labels and occurrences are counted in the test set: bucket 1 has
    // 2 training labels (c, d) but 3 test labels (c, d, e).
    int64_t low, high, train_labels, labels, occurrences;
    // One entry per cut-off, for 1 and then for 3. Coverage is the part of the bucket's test
    // labels that are a hit at least once.
    std::vector<double> hit_share, precision, recall, coverage;
  };
  // N = 4; |Y| = 2, 1, 2, 1; hits at 1: 2, at 3: 6.
  const Expected expected[] = {
      // c, d and the unseen e: hits c at 1; d, c, e at 3.
      {0, 2, 2, 3, 3, {0.5, 0.5}, {1 / 4.0, 3 / 12.0}, {0.5 / 4, 1.5 / 4}, {1 / 3.0, 1}},
      // b: a hit at rank 2 only.
      {3, 3, 1, 1, 1, {0, 1 / 6.0}, {0, 1 / 12.0}, {0, 1 / 4.0}, {0, 1}},
      // a: at rank 1 of instance 0, rank 2 of instance 3.
      {6, 6, 1, 1, 2, {0.5, 2 / 6.0}, {1 / 4.0, 2 / 12.0}, {0.5 / 4, 1.5 / 4}, {1, 1}},
  };
  const FrequencyTable t = handBuiltTable(nullptr);
  EXPECT_EQ(t.instances, 4);
  ASSERT_EQ(t.buckets.size(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE("bucket " + std::to_string(b + 1));
    const FrequencyBucket& got = t.buckets[b];
    const Expected& want = expected[b];
    EXPECT_EQ(got.low, want.low);
    EXPECT_EQ(got.high, want.high);
    EXPECT_EQ(got.train_labels, want.train_labels);
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(got.occurrences, want.occurrences);
    for (size_t a = 0; a < 2; ++a) {
      // The shares are quotients such as 1/6 that a double can't hold exactly, so they are
      // compared to within a few units in the last place, unlike the counts above.
      EXPECT_DOUBLE_EQ(got.hit_share[a], want.hit_share[a]);
      EXPECT_DOUBLE_EQ(got.precision[a], want.precision[a]);
      EXPECT_DOUBLE_EQ(got.recall[a], want.recall[a]);
      EXPECT_DOUBLE_EQ(got.coverage[a], want.coverage[a]);
    }
  }
}

// Each hit falls into exactly one bucket. The hit shares therefore add up to 1, and the precisions
// and recalls of the buckets add up to the overall P@k and R@k.
TEST(ByFrequency, SumsAgreeWithTheOverallMetrics) {
  MetricSums sums = make_metric_sums({1, 3});
  const FrequencyTable t = handBuiltTable(&sums);
  double labels = 0, covered[2] = {0, 0};
  std::vector<double> total(6, 0.0);  // share, P, R per cut-off
  for (const FrequencyBucket& b : t.buckets) {
    labels += static_cast<double>(b.labels);
    for (size_t a = 0; a < 2; ++a) {
      total[a] += b.hit_share[a];
      total[2 + a] += b.precision[a];
      total[4 + a] += b.recall[a];
      // Coverage is an average over a bucket's labels, so it can't be added directly. Multiplying
      // by the labels gives back the number covered: at cut-off 1 that is 1 + 0 + 1 = 2 of the 5
      // labels.
      covered[a] += b.coverage[a] * static_cast<double>(b.labels);
    }
  }
  std::map<std::string, double> overall;
  // A metric missing from this map would read as 0 through operator[] below and fail against the
  // totals, none of which is 0.
  for (const MetricValue& m : metric_values(sums, false)) overall[m.name] = m.value;
  EXPECT_DOUBLE_EQ(total[0], 1.0);
  EXPECT_DOUBLE_EQ(total[1], 1.0);
  EXPECT_DOUBLE_EQ(total[2], overall["P@1"]);
  EXPECT_DOUBLE_EQ(total[3], overall["P@3"]);
  EXPECT_DOUBLE_EQ(total[4], overall["R@1"]);
  EXPECT_DOUBLE_EQ(total[5], overall["R@3"]);
  // Labels a and c are hits at rank 1; all five at rank 3 or better.
  EXPECT_DOUBLE_EQ(covered[0] / labels, 2 / 5.0);
  EXPECT_DOUBLE_EQ(covered[1] / labels, 1.0);
}

// The expected buckets follow from the midpoint of each group of equal counts, in ascending order,
// divided by the share per bucket. For {0, 4, 4} and 2 buckets the share is 4, and the two fours
// together span 0 to 8 with midpoint 4, so both go to bucket 1. Taken singly, their midpoints 2
// and 6 would part them.
TEST(ByFrequency, BucketsHoldEqualSharesOfOccurrencesAndNeverSplitATie) {
  struct Case {
    const char* what;
    std::vector<int64_t> counts;
    int buckets;
    // Indexed by label id, with buckets numbered from 0. A number may be skipped: {1, 1, 5} in 6
    // buckets fills only 0 and 3, since 4.5 / (7 / 6) is about 3.86.
    std::vector<int> bucket_of;
  } cases[] = {
      {"one bucket", {6, 3, 2, 1}, 1, {0, 0, 0, 0}},
      {"equal shares", {6, 3, 2, 1}, 3, {2, 1, 0, 0}},
      {"ties stay together", {2, 2, 2, 2, 8}, 2, {0, 0, 0, 0, 1}},
      {"more buckets than counts", {1, 1, 5}, 6, {0, 0, 3}},
      {"a label never seen in training", {0, 4, 4}, 2, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(make_frequency_counts(c.counts, c.buckets, {1}).bucket_of, c.bucket_of);
  }
  // Buckets without a label are not reported: 6 asked, 2 filled.
  FrequencyCounts counts = make_frequency_counts({1, 1, 5}, 6, {1});
  // No instance was added here, and a table still comes back: an empty test set is not taken for
  // another label space.
  EXPECT_EQ(frequency_table(counts, "t").buckets.size(), 2u);
}

// Bad arguments are refused at once with invalid_argument. That the labels don't match shows only
// after the instances are counted, so frequency_table reports it, as a runtime_error that names
// the test file.
TEST(ByFrequency, RefusesNoBucketNoCountAndAnotherLabelSpace) {
  EXPECT_THROW(make_frequency_counts({3, 1}, 0, {1}), std::invalid_argument);
  EXPECT_THROW(make_frequency_counts({0, 0}, 2, {1}), std::invalid_argument);
  EXPECT_THROW(make_frequency_counts({}, 2, {1}), std::invalid_argument);
  // Test labels 2 and 3 lie beyond the training counts.
  FrequencyCounts counts = make_frequency_counts({3, 1}, 2, {1});
  // The prediction 2 is even a hit on the truth {2, 3}. The refusal looks at whether the truth has
  // labels with training counts, not at the hits.
  const int ranked[] = {2};
  add_frequency_instance(counts, ranked, 1, {2, 3});
  try {
    frequency_table(counts, "test.txt");
    // Without this line a call that throws nothing would pass the test unnoticed.
    ADD_FAILURE() << "another label space was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "test.txt: none of its 2 label occurrences names a label of the training set: "
              "the two are not in one label space");
  }
}

// What one run of a program left behind: its exit status and the full text of both output streams.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs the program from inside dir, so that args and the expected messages can use bare file
// names. The shell splits args at blanks; dir and program are quoted and may hold blanks, but not
// a single quote. Each run overwrites stdout.txt and stderr.txt in dir.
Outcome run(const char* program, const std::string& dir, const std::string& args) {
  const std::string cmd =
      "cd '" + dir + "' && '" + program + "' " + args + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  // WEXITSTATUS has a meaning only if the process ended by exiting.
  EXPECT_TRUE(WIFEXITED(rc)) << cmd;
  return {WEXITSTATUS(rc), readFile(dir + "/stdout.txt"), readFile(dir + "/stderr.txt")};
}

// The hand-built case as files: names a..e as above.
class ByFrequencyFiles : public testing::Test {
 protected:
  // The six training lines give a 6, b 3, c 2 and d 1, the same as counts.txt, so either source
  // must lead to the same table. The scores in pred.txt fall from left to right and repeat the
  // rankings of kInstances.
  void SetUp() override {
    writeFile(tmp_ / "train.txt", "a,b,c,d 1:1\na,b,c 1:1\na,b 2:1\na 2:1\na 3:1\na 3:1\n");
    writeFile(tmp_ / "counts.txt", "a 6\nb 3\nc 2\nd 1\n");
    writeFile(tmp_ / "test.txt", "a,d 1:1\nb 1:1\nc,e 1:1\na 1:1\n");
    writeFile(tmp_ / "pred.txt", "a:3 b:2 d:1\na:2 b:1 c:0.5\nc:1 a:0.5 e:0.1\nb:1 a:0.5 c:0\n");
  }
  TempDir tmp_;
};

// The figures of EveryFigureOfAHandBuiltCase to four decimals, with buckets numbered from 1:
// recall 1.5 / 4 prints as 0.3750, for example.
const char* const kTable =
    "bucket       train_freq train_labels   labels  test_occ share@1 share@3     P@1     P@3"
    "     R@1     R@3   cov@1   cov@3\n"
    "     1              0-2            2        3         3  0.5000  0.5000  0.2500  0.2500"
    "  0.1250  0.3750  0.3333  1.0000\n"
    "     2              3-3            1        1         1  0.0000  0.1667  0.0000  0.0833"
    "  0.0000  0.2500  0.0000  1.0000\n"
    "     3              6-6            1        1         2  0.5000  0.3333  0.2500  0.1667"
    "  0.1250  0.3750  1.0000  1.0000\n";

TEST_F(ByFrequencyFiles, EvalTableFromTheTrainingFileOrACountsFile) {
  for (const char* source : {"-p train.txt", "--label-counts counts.txt"}) {
    SCOPED_TRACE(source);
    const Outcome r = run(OSTRAEVAL_PATH, tmp_.path,
                          std::string("-a 1,3 --by-frequency 3 ") + source + " pred.txt test.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // The first blank line ends the metrics, and all that follows it must be the table.
    const size_t table = r.out.find("\n\n");
    ASSERT_NE(table, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "P@1=0.5");
    EXPECT_EQ(r.out.substr(table + 2), kTable);
  }
  // Without a number the option takes 5 buckets, here filled as 3 are.
  const Outcome r =
      run(OSTRAEVAL_PATH, tmp_.path, "-a 1,3 --by-frequency -p train.txt pred.txt test.txt");
  // The option is followed by -p here, so success also shows that the next option is not taken for
  // its number.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("bucket "), std::string::npos);
}

TEST_F(ByFrequencyFiles, JsonHoldsTheMetricsAndTheTable) {
  const Outcome r =
      run(OSTRAEVAL_PATH, tmp_.path, "-a 1 --by-frequency 3 --json -p train.txt pred.txt test.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  // JSON numbers carry up to 17 significant digits, enough to give back the same double, hence
  // 0.33333333333333331 for 1/3. The propensity metrics appear because -p names a training file.
  // With one cut-off each list has a single entry.
  EXPECT_EQ(r.out,
            "{\"metrics\": {\"P@1\": 0.5, \"nDCG@1\": 0.5, \"PSP@1\": 0.45145187834069045, "
            "\"PSnDCG@1\": 0.45145187834069045, \"R@1\": 0.25}, \"by_frequency\": "
            "{\"instances\": 4, \"at\": [1], \"buckets\": ["
            "{\"low\": 0, \"high\": 2, \"train_labels\": 2, \"labels\": 3, \"occurrences\": 3, "
            "\"hit_share\": [0.5], \"precision\": [0.25], \"recall\": [0.125], "
            "\"coverage\": [0.33333333333333331]}, "
            "{\"low\": 3, \"high\": 3, \"train_labels\": 1, \"labels\": 1, \"occurrences\": 1, "
            "\"hit_share\": [0], \"precision\": [0], \"recall\": [0], \"coverage\": [0]}, "
            "{\"low\": 6, \"high\": 6, \"train_labels\": 1, \"labels\": 1, \"occurrences\": 2, "
            "\"hit_share\": [0.5], \"precision\": [0.25], \"recall\": [0.125], "
            "\"coverage\": [1]}]}}\n");
}

TEST_F(ByFrequencyFiles, PredictPrintsWhatEvalPrintsOfItsPredictions) {
  // This writes its own test.txt over the one from SetUp, so the labels are now those of the abc
  // model.
  fixture::writeAbcModelAndTest(tmp_.path);
  writeFile(tmp_ / "abc_train.txt", "a,b 1:1\na 2:1\nc 3:1\na,c 1:1\n");
  const Outcome p = run(OSTRAPREDICT_PATH, tmp_.path,
                        "-k 3 --by-frequency 2 -p abc_train.txt -o abc_pred.txt test.txt "
                        "model_dir.abc");
  ASSERT_EQ(p.status, 0) << p.err;
  // ostrapredict was given no cut-offs, so the equality below also shows that with -k 3 it takes 1
  // and 3. This run must come second, as it reads the abc_pred.txt that the first one wrote.
  const Outcome e = run(OSTRAEVAL_PATH, tmp_.path,
                        "-a 1,3 --by-frequency 2 -p abc_train.txt abc_pred.txt test.txt");
  ASSERT_EQ(e.status, 0) << e.err;
  // Guards the comparison below, which would also hold if both programs left out the table.
  EXPECT_NE(p.out.find("bucket "), std::string::npos) << p.out;
  EXPECT_EQ(p.out, e.out);
}

TEST_F(ByFrequencyFiles, BadInputsRefusedWithOneLine) {
  writeFile(tmp_ / "other.txt", "x 1:1\ny 1:1\nz 1:1\n");
  writeFile(tmp_ / "bad_counts.txt", "a 6\nb three\n");
  writeFile(tmp_ / "train.xc", "3 2 5\n0 0:1\n1 0:1\n0,1 1:1\n");
  writeFile(tmp_ / "test.xc", "1 2 9\n0 0:1\n");
  writeFile(tmp_ / "pred_xc.txt", "0:1\n");
  const struct Case {
    const char* program;
    const char* args;
    const char* message;
  } cases[] = {
      {OSTRAEVAL_PATH, "--by-frequency pred.txt test.txt",
       "ostraeval: --by-frequency needs the training labels' counts: --propensity TRAIN or "
       "--label-counts FILE (ostraeval --help for help)\n"},
      {OSTRAEVAL_PATH, "--by-frequency 0 -p train.txt pred.txt test.txt",
       "ostraeval: --by-frequency needs a whole number from 1 to 1000, not \"0\" (ostraeval "
       "--help for help)\n"},
      {OSTRAEVAL_PATH, "--label-counts counts.txt pred.txt test.txt",
       "ostraeval: --label-counts gives the counts of --by-frequency (ostraeval --help for help)\n"},
      {OSTRAEVAL_PATH, "--by-frequency -p other.txt pred.txt test.txt",
       "test.txt: none of its 6 label occurrences names a label of the training set: the two "
       "are not in one label space\n"},
      {OSTRAEVAL_PATH, "--by-frequency --label-counts bad_counts.txt pred.txt test.txt",
       "bad_counts.txt:2: the count of b is not a whole number from 0: \"three\"\n"},
      {OSTRAEVAL_PATH, "--by-frequency -p train.xc --from xc pred_xc.txt test.xc",
       "test.xc: its header gives L=9 labels, the training file train.xc L=5: not one label "
       "space\n"},
      {OSTRAPREDICT_PATH, "--by-frequency test.txt model_dir.abc",
       "ostrapredict: --by-frequency needs the training labels' counts: --propensity TRAIN or "
       "--label-counts FILE (ostrapredict --help for help)\n"},
  };
  fixture::writeAbcModelAndTest(tmp_.path);
  // Must follow the model fixture, which writes a test.txt of its own. The expected message counts
  // the 6 labels of these lines.
  writeFile(tmp_ / "test.txt", "a,d 1:1\nb 1:1\nc,e 1:1\na 1:1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = run(c.program, tmp_.path, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole error stream is compared, so the refusal must be its only line. For ostrapredict
    // this also means that no model was loaded first, as loading prints a num_model_files line.
    EXPECT_EQ(r.err, c.message);
  }
}

}  // namespace

}  // namespace ostra
