/*
 * Runs the built ostrapredict, ostraeval and ostrascore programs on small files in a temporary
 * directory and compares exit status, both output streams and the written files with expected
 * text. Each command goes through a shell, in most tests by way of runProgram, which leaves the
 * streams in files and reads them back. The Predict fixture writes the abc model and its test file
 * anew for each test, so a test is free to damage or rewrite them. Figures are worked out by hand
 * where the data is small. The random model at the end is instead checked by comparing programs,
 * thread counts and block sizes with one another.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "model/run_record.h"
#include "predict/block_predict.h"
#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::record;
using fixture::TempDir;
using fixture::writeFile;

// The exit status and the complete text of both streams of one run.
struct Outcome {
  int status;
  std::string out, err;
};

// Changes into dir first, so that args, messages and output files use bare names. The shell splits
// args, and an empty string means a call without arguments. stdout.txt and stderr.txt stay in dir
// and are replaced by the next run, so callers that look for stray files have to list them as
// known.
Outcome runProgram(const char* program, const std::string& dir, const std::string& args) {
  const std::string cmd =
      "cd '" + dir + "' && '" + program + "' " + args + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  // The exit status below is defined only for a process that ended by exiting.
  EXPECT_TRUE(WIFEXITED(rc)) << cmd;
  return {WEXITSTATUS(rc), readFile(dir + "/stdout.txt"), readFile(dir + "/stderr.txt")};
}

Outcome predict(const std::string& dir, const std::string& args) {
  return runProgram(OSTRAPREDICT_PATH, dir, args);
}

// Files in dir other than the ones named.
std::vector<std::string> strayFiles(const std::string& dir, const std::vector<std::string>& known) {
  // Only the top level of dir is listed, and a model directory counts as one entry. The listing
  // has no fixed order, which doesn't matter as long as the result is compared with an empty list.
  std::vector<std::string> stray;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
  }
  return stray;
}

// A fresh directory with model_dir.abc and test.txt for each test.
class Predict : public testing::Test {
 protected:
  void SetUp() override { fixture::writeAbcModelAndTest(tmp_.path); }
  TempDir tmp_;
};

// The predictions of the abc model for the four lines of test.txt, best first. Lines two and four
// have scores for only two of the three classes, which later tests on short lines rely on.
const char* const kNames = "a:1 c:0.1 b:-0.2\nb:1.3 c:0.1\nc:2.1 a:0.5 b:-0.2\nc:0.1 b:-0.2\n";
// Precision divides by k even where a line has fewer predictions: 3 hits at rank 1 in 4 instances
// give 0.75, and 4 hits in all give 4/12 at 3 and 4/20 at 5, although the model has only 3
// classes.
const char* const kMetrics =
    "P@1=0.75\nP@3=0.333333\nP@5=0.2\nnDCG@1=0.75\nnDCG@3=0.75\nnDCG@5=0.75\n"
    "R@1=0.625\nR@3=0.75\nR@5=0.75\n";

// With -o FILE the metrics go to standard output. With -o - the predictions take that stream and
// the metrics move to standard error, so that the two never mix.
TEST_F(Predict, BothFormatsAndWhereTheMetricsGo) {
  Outcome r = predict(tmp_.path, "-o pred.txt test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(tmp_ / "pred.txt"), kNames);
  EXPECT_EQ(r.out, kMetrics);
  EXPECT_EQ(r.err, "num_model_files=2\n");
  // No readable model is written.
  EXPECT_EQ(
      strayFiles(tmp_.path, {"model_dir.abc", "test.txt", "pred.txt", "stdout.txt", "stderr.txt"}),
      std::vector<std::string>{});

  // The metric lines keep the order of --at, here 2 before 1. The xc output starts with the number
  // of instances and of classes, "4 3".
  r = predict(tmp_.path, "--format xc -k 2 --at 2,1 -o - test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 3\n0:1 2:0.1\n1:1.3 2:0.1\n2:2.1 0:0.5\n2:0.1 1:-0.2\n");
  // Class numbers, since the names are not label indices, with a word that
  // they are.
  const std::string numbers_warning =
      "warning: -f xc: the model's class names are not all label indices (such as 'a'), so the "
      "xc file numbers its classes 0 to K-1 in model order, which ostraeval would read as the "
      "data set's label indices; -f names keeps the names\n";
  EXPECT_EQ(r.err, "num_model_files=2\n" + numbers_warning +
                       "P@2=0.5\nP@1=0.75\nnDCG@2=0.75\nnDCG@1=0.75\nR@2=0.75\nR@1=0.625\n");

  // Without labels no metric line; an instance without candidates gets an
  // empty line.
  fixture::writeModelDir(tmp_ / "model_dir.nb", {"a", "b"}, 3,
                         {record(0, {{1, 1.0}}) + record(1, {{2, 1.5}})});
  // The second line has only feature 5, beyond the 3 features of the model, and neither class has
  // a bias, so no class gets a score. The third line gives class 1 the score 1.5 * 2 = 3.
  writeFile(tmp_ / "unlabelled.txt", "1:1\n5:1\n2:2\n");
  r = predict(tmp_.path, "-o - -f xc unlabelled.txt model_dir.nb");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 2\n0:1\n\n1:3\n");
  EXPECT_EQ(r.err, "num_model_files=1\n" + numbers_warning);
}

// The line "a,a" counts once, or a would come to 3, and the line without labels still counts
// towards M. In numbers, C is about 0.139457, q(a) 1.080516 and q(b) 1.098612, which makes PSP@1
// 1.080516 / 2.179128 = 0.495848.
TEST_F(Predict, PropensityScoredMetrics) {
  // Training labels: a twice, b once, in M = 3 instances.
  writeFile(tmp_ / "train.txt", "a,a 1:1\na,b 2:1\n3:1\n");
  // Both instances rank a:1 c:0.1 b:-0.2; the first is right at rank 1, the
  // second at rank 3.
  writeFile(tmp_ / "ab.txt", "a 1:1\nb 1:1\n");
  const Outcome r = predict(tmp_.path,
                            "--propensity train.txt --psp-a 0.5 --psp-b 1 --at 1,3 "
                            "ab.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  // C = (ln 3 - 1) 2^0.5; q(l) = 1 + C (N_l + 1)^-0.5, so q(a) = 1 + C/sqrt(3)
  // and q(b) = 1 + C/sqrt(2). PSP@1 = q(a) / (q(a) + q(b)); PSP@3 = 1;
  // PSnDCG@3 = (q(a) + q(b)/log2(4)) / (q(a) + q(b)).
  EXPECT_EQ(r.out,
            "P@1=0.5\nP@3=0.333333\nnDCG@1=0.5\nnDCG@3=0.75\nPSP@1=0.495848\nPSP@3=1\n"
            "PSnDCG@1=0.495848\nPSnDCG@3=0.747924\nR@1=0.5\nR@3=1\n");
}

TEST_F(Predict, PropensitiesJoinTheTrainingLabelsByName) {
  // The counts of the test above (a twice, b once, M = 3) in files that name
  // the labels in other orders, beside labels the test file and the model
  // lack: the same figures from ostrapredict and from ostraeval.
  const char* const trainings[] = {
      "b,a 1:1\na 2:1\n3:1\n",
      "zz,b 1:1\nyy,a 2:1\na 3:1\n",
      "b,xx 2:1\na,a 1:1\na 1:1\n",
  };
  writeFile(tmp_ / "ab.txt", "a 1:1\nb 1:1\n");
  // The same text as in PropensityScoredMetrics, since a, b and M have the same counts in each of
  // the three files. A join by position in the file instead of by name would give other figures.
  const std::string want =
      "P@1=0.5\nP@3=0.333333\nnDCG@1=0.5\nnDCG@3=0.75\nPSP@1=0.495848\nPSP@3=1\n"
      "PSnDCG@1=0.495848\nPSnDCG@3=0.747924\nR@1=0.5\nR@3=1\n";
  for (const char* training : trainings) {
    writeFile(tmp_ / "train.txt", training);
    const std::string options = "--propensity train.txt --psp-a 0.5 --psp-b 1 --at 1,3 ";
    Outcome r = predict(tmp_.path, options + "-o pred.txt ab.txt model_dir.abc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want) << training;
    // ostraeval reads the pred.txt just written, so it has to run after ostrapredict and with the
    // same options.
    r = runProgram(OSTRAEVAL_PATH, tmp_.path, options + "pred.txt ab.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want) << training;
  }
}

TEST_F(Predict, ThresholdAndExplanationFields) {
  // Scores: a:1 c:0.1 b:-0.2 / b:1.3 c:0.1 / c:2.1 a:0.5 b:-0.2 / c:0.1 b:-0.2.
  Outcome r = predict(tmp_.path, "-k 0 --threshold 0 -f xc -o - test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 3\n0:1 2:0.1\n1:1.3 2:0.1\n2:2.1 0:0.5\n2:0.1\n");
  r = predict(tmp_.path, "-k 1 --threshold 0.5 -o - test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a:1\nb:1.3\nc:2.1\n\n");

  // One tab-led field per prediction; the bias-only class has an empty one.
  writeFile(tmp_ / "features.txt", "f1\nf2\n");
  // An explanation reads feature:contribution:name. The names file has two lines, so feature 3 is
  // printed without a name, as "3:2". In the third instance a scores 0.5 from feature 1 alone.
  r = predict(tmp_.path,
              "-k 2 --explain 2 --feature-names features.txt -o - test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "a:1 c:0.1\t1:1:f1\t\nb:1.3 c:0.1\t2:1.5:f2\t\nc:2.1 a:0.5\t3:2\t1:0.5:f1\n"
            "c:0.1 b:-0.2\t\t\n");
}

// Each case must end with status 1, nothing on standard output and a single line that says what is
// wrong.
TEST_F(Predict, BadInputOneLineAndStatusOne) {
  // Arguments, and a part of the message they must lead to.
  const std::pair<const char*, const char*> cases[] = {
      {"-k 0 test.txt model_dir.abc", "-k needs a whole number"},
      {"-k x test.txt model_dir.abc", "-k needs a whole number"},
      {"-t 2x test.txt model_dir.abc", "-t needs a whole number"},
      {"--at 6 test.txt model_dir.abc", "cut-off 6 of --at is above -k 5"},
      {"-k 3 --at 1,4 test.txt model_dir.abc", "cut-off 4 of --at is above -k 3"},
      {"--at 1,,2 test.txt model_dir.abc", "--at needs a whole number"},
      {"--format csv test.txt model_dir.abc", "--format needs names or xc, not \"csv\""},
      {"--psp-a x test.txt model_dir.abc", "--psp-a needs a finite number"},
      {"--bogus test.txt model_dir.abc", "unknown option --bogus"},
      {"test.txt", "expected a data file and a model, found 1"},
      {"test.txt model_dir.abc -k", "-k needs a value"},
      {"-o nodir/pred.txt test.txt model_dir.abc", "output file nodir/pred.txt: cannot be created"},
      {"--propensity missing.txt test.txt model_dir.abc",
       "cannot open propensity file missing.txt"},
      {"missing.txt model_dir.abc", "cannot open data file missing.txt"},
      // Propensities that are not finite and positive would print as 0.
      {"-p one.txt test.txt model_dir.abc",
       "holds 1 instance: C = (ln M - 1)(B + 1)^A is negative"},
      {"-p two.txt test.txt model_dir.abc",
       "holds 2 instances: C = (ln M - 1)(B + 1)^A is negative"},
      {"-p three.txt --psp-b -1.5 test.txt model_dir.abc",
       "not a finite number (B + 1 must be positive)"},
      {"-p three.txt --psp-b 0 test.txt model_dir.abc",
       "give a label seen 0 times the inverse propensity inf, not a finite positive number"},
      {"-k 0 --threshold x test.txt model_dir.abc", "--threshold needs a finite number"},
      {"--explain 2 test.txt model_dir.abc", "--explain adds a field to -f names output (-o)"},
      {"--explain 2 -f xc -o p.txt test.txt model_dir.abc", "--explain adds a field"},
      {"--feature-names f.txt -o p.txt test.txt model_dir.abc",
       "--feature-names names the features of --explain"},
      {"--labels y.txt test.txt model_dir.abc", "--labels is the two-file form of --from xc"},
      {"--from csv test.txt model_dir.abc", "--from needs text or xc, not \"csv\""},
      {"--num-labels 9 -o p.txt test.txt model_dir.abc",
       "--num-labels sets the header of -f xc output"},
      {"--num-labels 9 -f xc -o p.txt test.txt model_dir.abc",
       "--num-labels: the model's class names are not all label indices"},
      {"--label-names names.txt -o p.txt test.txt model_dir.abc",
       "the model's class names are not all label indices"},
      {"--from xc test.txt model_dir.abc", "test.txt:1: "},
  };
  // The training files differ in M: ln 1 - 1 and ln 2 - 1 are negative, while ln 3 - 1 is about
  // 0.0986. Only with three.txt is C positive for an ordinary B, so the --psp-b cases can fail on
  // B alone. The f.txt and y.txt of the option cases are not created, so those messages must come
  // from the options and not from opening a file.
  writeFile(tmp_ / "one.txt", "a 1:1\n");
  // Three names for three classes: the number fits, and the refusal can only be about class names
  // that are not indices.
  writeFile(tmp_ / "names.txt", "x\ny\nz\n");
  writeFile(tmp_ / "two.txt", "a 1:1\nb 1:1\n");
  writeFile(tmp_ / "three.txt", "a 1:1\nb 1:1\na 2:1\n");
  for (const auto& [args, message] : cases) {
    const Outcome r = predict(tmp_.path, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << args;
    // One line, after the loader's own line for the cases that load the model.
    const size_t lines = std::count(r.err.begin(), r.err.end(), '\n');
    EXPECT_EQ(lines - (r.err.rfind("num_model_files=", 0) == 0 ? 1 : 0), 1u)
        << args << ": " << r.err;
    // Metrics or predictions printed before the failure would show up here.
    EXPECT_EQ(r.out, "") << args;
  }
}

TEST_F(Predict, FailedRunLeavesNoOutputFile) {
  const std::vector<std::string> known = {"model_dir.abc", "test.txt", "bad.txt", "stdout.txt",
                                          "stderr.txt"};
  // The third line has a feature token without a value.
  writeFile(tmp_ / "bad.txt", "a 1:1\nb 2:1\nc 3:\n");
  // With one row per block, two lines are predicted before the third fails, so the run breaks off
  // in the middle of its work and not before it.
  Outcome r = predict(tmp_.path, "--block 1 -o pred.txt bad.txt model_dir.abc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("data file bad.txt line 3"), std::string::npos) << r.err;
  EXPECT_EQ(strayFiles(tmp_.path, known), std::vector<std::string>{});
  // The xc body waits beside the output: gone with the failed run too.
  r = predict(tmp_.path, "--block 1 -f xc -o pred.txt bad.txt model_dir.abc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("data file bad.txt line 3"), std::string::npos) << r.err;
  EXPECT_EQ(strayFiles(tmp_.path, known), std::vector<std::string>{});

  // A damaged model gets the loader's message.
  writeFile(tmp_ / "model_dir.abc/model.1", record(1, {{2, 1.5}}).substr(0, 15));
  // model.1 now holds 15 bytes of its record. The head takes 8, which leaves 7 of the 12 that its
  // one pair needs, and these are the numbers in the message.
  r = predict(tmp_.path, "-f xc -o pred.txt test.txt model_dir.abc");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "num_model_files=2\nmodel_dir.abc/model.1: byte 0: record of class 1 cut short: 1 "
            "pairs need 12 bytes, 7 remain\n");
  // The known list has no pred.txt, so the output file must be missing as well as any helper file
  // beside it.
  EXPECT_EQ(strayFiles(tmp_.path, known), std::vector<std::string>{});
}

// Asking for help is no error: the status is 0, and the text goes to standard error. --help also
// wins when it follows a data file, even though the model argument is missing.
TEST_F(Predict, UsageOnNoArgumentsOrHelp) {
  for (const char* args : {"", "-h", "--help", "test.txt --help"}) {
    const Outcome r = predict(tmp_.path, args);
    EXPECT_EQ(r.status, 0) << args;
    // rfind with start 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("ostrapredict [options] data model\n", 0), 0u) << args << ": " << r.err;
    EXPECT_NE(r.err.find("--propensity FILE"), std::string::npos) << args;
  }
}

Outcome evaluate(const std::string& dir, const std::string& args) {
  return runProgram(OSTRAEVAL_PATH, dir, args);
}

// The lines of err that start with "warning: " and hold what.
int warnings(const std::string& err, const std::string& what) {
  // An empty what is found in every warning, so warnings(err, "") counts them all.
  int n = 0;
  for (size_t at = err.find("warning: "); at != std::string::npos;
       at = err.find("warning: ", at + 1))
    n += err.substr(at, err.find('\n', at) - at).find(what) != std::string::npos;
  return n;
}

TEST_F(Predict, EvalWarnsOfFiguresThatMislead) {
  // Predictions of the abc model: names, and xc (class numbers, since its
  // class names are not label indices).
  ASSERT_EQ(predict(tmp_.path, "-o names.txt test.txt model_dir.abc").status, 0);
  // The class numbers in this file are model positions: a is 0, b is 1 and c is 2. The last two
  // checks of this test depend on that.
  Outcome r = predict(tmp_.path, "-f xc -o numbers.xc test.txt model_dir.abc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(warnings(r.err,
                     "-f xc: the model's class names are not all label indices (such as "
                     "'a'), so the xc file numbers its classes 0 to K-1"),
            1)
      << r.err;
  // Two predictions on each line, fewer than the default deepest cut-off of 5, so all 4 lines
  // count as short unless --at asks for less.
  ASSERT_EQ(predict(tmp_.path, "-k 2 -o two.txt test.txt model_dir.abc").status, 0);
  writeFile(tmp_ / "indices.txt", "0 1:1\n1 2:1\n2,0 3:1 1:0.5\n\n");
  // None of these labels is a class of the model, so no prediction can be a hit. The message
  // counts 3 + 2 + 3 + 2 = 10 predicted labels.
  writeFile(tmp_ / "other.txt", "x 1:1\ny 1:1\nz 1:1\nx 1:1\n");
  const struct Case {
    const char* args;
    const char* warning;  // "" for none
  } cases[] = {
      {"--at 1 names.txt test.txt", ""},
      {"-k 2 --at 1,2 two.txt test.txt", ""},
      // The abc ranking of the second and the blank instance has 2 classes.
      {"--at 1,3 names.txt test.txt",
       "names.txt: 2 of 4 lines hold fewer than 3 predictions, the "
       "deepest cut-off; the metrics at 3 count each missing one"},
      {"two.txt test.txt", "two.txt: 4 of 4 lines hold fewer than 5 predictions"},
      {"--at 1 names.txt other.txt",
       "none of the 10 predicted labels of names.txt is a label of other.txt: are they of another "
       "label space, or named by a label names file (--label-names)?"},
  };
  for (const Case& c : cases) {
    r = evaluate(tmp_.path, c.args);
    // The warnings leave the status at 0: the figures are still computed.
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    // The total is checked first, so that a second, unexpected warning fails the test even when
    // the wanted one is there.
    EXPECT_EQ(warnings(r.err, ""), *c.warning ? 1 : 0) << c.args << ": " << r.err;
    if (*c.warning) {
      EXPECT_EQ(warnings(r.err, c.warning), 1) << c.args << ": " << r.err;
    }
  }
  // Class numbers against names: that they cannot match, and that none does.
  r = evaluate(tmp_.path, "--at 1 numbers.xc test.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  // Two warnings for one mistake: the first says that names can't match numbers at all, the second
  // that in fact nothing matched.
  EXPECT_EQ(warnings(r.err,
                     "test.txt names labels that are not label indices (such as 'a'), "
                     "which an xc predictions file cannot name"),
            1)
      << r.err;
  EXPECT_EQ(warnings(r.err, "none of the 10 predicted labels of numbers.xc"), 1) << r.err;
  // The class numbers happen to be this truth's label indices: no warning
  // here then, ostrapredict gave one.
  r = evaluate(tmp_.path, "--at 1 numbers.xc indices.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << r.err;
}

// The commands below stop on a label names file that can't be used or on data files given in the
// wrong place, each with one line that tells the user which file and why.
TEST_F(Predict, LabelNamesAndFileOrderRefusedWithTheirReason) {
  // The class names are label indices here, unlike in the abc model, so that --label-names can be
  // applied to this model at all.
  fixture::writeModelDir(
      tmp_ / "model_dir.idx", {"0", "1", "2"}, 4,
      {record(2, {{0, 0.1}, {3, 2.0}}) + record(0, {{1, 1.0}}), record(1, {{2, 1.5}, {0, -0.2}})});
  writeFile(tmp_ / "indices.txt", "0 1:1\n1 2:1\n2,0 3:1 1:0.5\n\n");
  writeFile(tmp_ / "names.txt", "alpha\nbeta\ngamma\n");
  // A name given twice would leave no way back from the name to one index.
  writeFile(tmp_ / "twice.txt", "alpha\nbeta\nalpha\n");
  // A tab separates the explanation fields in names output, so a name holding one could not be
  // read back.
  writeFile(tmp_ / "tab.txt", "alpha\nbe\tta\ngamma\n");
  // This run and the next make the prediction files p.xc and named.txt that the ostraeval commands
  // below read, so both have to succeed first.
  ASSERT_EQ(predict(tmp_.path, "-f xc -o p.xc indices.txt model_dir.idx").status, 0);
  ASSERT_EQ(
      predict(tmp_.path, "--label-names names.txt -o named.txt indices.txt model_dir.idx").status,
      0);
  const std::pair<std::string, std::string> cases[] = {
      {"ostrapredict --label-names twice.txt -o q.txt indices.txt model_dir.idx",
       "label names file twice.txt line 3: name 'alpha' is given on line 1 too"},
      {"ostrapredict --label-names tab.txt -o q.txt indices.txt model_dir.idx",
       "label names file tab.txt line 2: name 'be\tta' holds a tab"},
      {"ostraeval --label-names twice.txt named.txt indices.txt",
       "label names file twice.txt line 3: name 'alpha' is given on line 1 too"},
      {"ostraeval --label-names names.txt p.xc indices.txt",
       "p.xc: an xc predictions file names labels by their indices; --label-names names.txt maps "
       "the names of a names-format file"},
      // The two files swapped, either way a data file reads.
      {"ostraeval indices.txt named.txt",
       "data file named.txt: minimum feature index should be 1 (1 line) (ostraeval reads the "
       "predictions file first, then the truth: are the two swapped?)"},
      {"ostraeval indices.txt indices.txt",
       "indices.txt:1: prediction '0' is not label:score (ostraeval reads the predictions file "
       "first, then the truth: is it a data file?)"},
      {"ostraeval named.txt named.txt", "data file named.txt: minimum feature index should be 1"},
  };
  for (const auto& [command, message] : cases) {
    // The first word of the command picks the program, and the rest is passed on as its arguments.
    const bool is_eval = command.rfind("ostraeval", 0) == 0;
    const std::string args = command.substr(command.find(' ') + 1);
    const Outcome r = is_eval ? evaluate(tmp_.path, args) : predict(tmp_.path, args);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find(message), std::string::npos) << command << ": " << r.err;
    // Exactly one line, so ostrapredict must refuse the names file before it loads the model,
    // which would add a num_model_files line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << command << ": " << r.err;
    EXPECT_EQ(r.out, "") << command;
  }
  // Neither refused run may have left the output file it was asked for.
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "q.txt"));
}

// Metrics that can't be written must turn into status 1, or a script would take a missing result
// for success. On Linux each write to /dev/full fails as if the disk were full, and >&- starts the
// program with standard output closed.
TEST_F(Predict, MetricsToAFullOrClosedStandardOutputFail) {
  ASSERT_EQ(predict(tmp_.path, "-o p.txt test.txt model_dir.abc").status, 0);
  for (const char* to : {"> /dev/full", ">&-"})
    for (const char* program : {OSTRAPREDICT_PATH, OSTRAEVAL_PATH}) {
      // Made a string so that the contents are compared and not the two pointers.
      const bool is_eval = program == std::string(OSTRAEVAL_PATH);
      // The command is put together here because runProgram sends standard output to a file of its
      // own.
      const std::string cmd = "cd '" + tmp_.path + "' && '" + program + "' " +
                              (is_eval ? "--at 1 p.txt test.txt " : "test.txt model_dir.abc ") +
                              to + " 2> err.txt";
      const int rc = std::system(cmd.c_str());
      ASSERT_TRUE(WIFEXITED(rc)) << cmd;
      EXPECT_EQ(WEXITSTATUS(rc), 1) << cmd;
      const std::string err = readFile(tmp_ / "err.txt");
      // Takes the last line of err. The search starts before the final newline, and if there is no
      // earlier one, npos + 1 wraps to 0 and the whole text is taken.
      EXPECT_EQ(err.substr(err.find_last_of('\n', err.size() - 2) + 1),
                "standard output: write error\n")
          << cmd << ": " << err;
    }
  // With -o, a closed standard output is not taken by the output file:
  // the predictions hold only predictions.
  const std::string cmd = "cd '" + tmp_.path +
                          "' && '" OSTRAPREDICT_PATH
                          "' -o q.txt test.txt model_dir.abc >&- 2>/dev/null";
  // A newly opened file gets the lowest free descriptor. With 1 closed that could be q.txt itself,
  // and the metrics would then land among the predictions.
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  // The run fails because of its metrics, but the predictions were complete by then and are kept.
  EXPECT_EQ(readFile(tmp_ / "q.txt"), kNames);
}

TEST_F(Predict, ModelOfUnitLengthRowsWarnsOfRowsOfOtherLengths) {
  // The abc directory as a training on unit-length rows records it.
  RunRecord record;
  // The record is read first and only its training entries are changed, so that the rest of it
  // still describes the model files when it is written back.
  ASSERT_TRUE(read_run_record(tmp_ / "model_dir.abc", record));
  record.training = {{"lambda", "0.1"}, {"rows", "unit-length"}};
  write_run_record(tmp_ / "model_dir.abc", record);
  // 0.6 and 0.8 give 0.36 + 0.64 = 1, and the second row is a single 1. The blank row has length 0
  // and must not be reported either.
  writeFile(tmp_ / "unit.txt", "a 1:0.6 2:0.8\nb 2:1\n\n");
  const std::string warning =
      "warning: data file test.txt: 1 of 4 rows are not of unit length, while model_dir.abc was "
      "trained on unit-length rows (such as ostraprep --l2 writes): was --apply forgotten?\n";
  Outcome r = predict(tmp_.path, "test.txt model_dir.abc");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "num_model_files=2\n" + warning);
  // The warning changes nothing else: same status, same metrics.
  EXPECT_EQ(r.out, kMetrics);
  r = predict(tmp_.path, "unit.txt model_dir.abc");
  EXPECT_EQ(r.err, "num_model_files=2\n");
  // A training on rows of any length: no word.
  record.training = {{"lambda", "0.1"}, {"rows", "any"}};
  write_run_record(tmp_ / "model_dir.abc", record);
  // The same data file as in the first run, so only the changed entry in the record can have
  // silenced the warning.
  r = predict(tmp_.path, "test.txt model_dir.abc");
  EXPECT_EQ(r.err, "num_model_files=2\n");
}

// Messages name the file at fault, and for a wrong model argument also the directory that was
// probably meant.
TEST_F(Predict, FileNamesInRefusals) {
  writeFile(tmp_ / "zero.txt", "a 1:1\nb 0:1\n");
  const std::pair<std::string, std::string> cases[] = {
      {"zero.txt model_dir.abc",
       "data file zero.txt: minimum feature index should be 1 (2 line)\n"},
      {"test.txt abc",
       "abc: no such file; model_dir.abc is the model directory ostrafit wrote for "
       "this name: give that\n"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome r = predict(tmp_.path, args);
    EXPECT_EQ(r.status, 1) << args;
    // Compares the last line only, since the num_model_files line may come before it. The search
    // skips the final newline.
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), message) << args;
  }
  // The specified evaluator names the test file too.
  const Outcome r = runProgram(OSTRASCORE_PATH, tmp_.path, "zero.txt model_dir.abc 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1),
            "data file zero.txt: minimum feature index should be 1 (2 line)\n");
}

// The expected rows keep k * rows near 2,000,000, with at most 100,000 rows and at least one per
// thread. For k = 5 the quotient 400,000 is cut to 100,000; for k = 100,000 it is 20, which is
// enough for 8 threads but is raised to 32 for 32; for k = 2,000,000 it is 1, raised to 4.
TEST(PredictBlocks, DefaultBlockHoldsFewPredictionsAndAnInstancePerThread) {
  const struct {
    int k, threads;
    long rows;
  } cases[] = {
      {5, 8, 100000},  {100, 8, 20000},  {2000, 8, 1000},
      {100000, 8, 20}, {100000, 32, 32}, {2000000, 4, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_block_rows(c.k, c.threads), c.rows) << c.k << " " << c.threads;
}

// A random text model with many equal scores and a labelled data file.
void writeRandomFixture(const TempDir& dir) {
  // A fixed seed, so that each run of the test sees the same model and data.
  std::mt19937 rng(17);
  const int K = 60, D = 30;
  std::string model = "nr_class " + std::to_string(K) + "\nlabel ";
  for (int c = 0; c < K; ++c) model += "L" + std::to_string(c) + " ";
  model += "\nnr_feature " + std::to_string(D) + "\n" + std::to_string(K) + " ";
  // Three bias values and the weights 0.5 and 1 leave 60 classes with few different scores. Ties
  // are thus common, and an order among them that depended on threads or blocks would show.
  const char* biases[] = {"-1", "-0.5", "0"};
  for (int c = 0; c < K; ++c) model += std::to_string(c) + ":" + biases[rng() % 3] + " ";
  model += "\n";
  for (int j = 1; j < D; ++j) {
    // The number of entries comes first on a line, so the entries are collected before it is
    // known.
    std::string entries;
    int m = 0;
    for (int c = 0; c < K; ++c)
      if (rng() % 6 == 0) {
        entries += std::to_string(c) + (rng() % 2 ? ":0.5 " : ":1 ");
        ++m;
      }
    model += std::to_string(m) + " " + entries + "\n";
  }
  writeFile(dir / "random.model", model);
  std::string data;
  for (int i = 0; i < 500; ++i) {
    // Some instances without labels and labels the model does not know.
    for (int l = 0, n = rng() % 4; l < n; ++l)
      data += (l ? "," : "") + std::string(rng() % 10 == 0 ? "U" : "L") + std::to_string(rng() % K);
    // Feature numbers run from 1 to 33 while the model ends at 29, so some fall outside it. An
    // instance may also have no features and be scored on the bias alone.
    for (int f = 0, n = rng() % 4; f < n; ++f)
      data += " " + std::to_string(1 + rng() % (D + 3)) + ":" + (rng() % 2 ? "1" : "2");
    data += "\n";
  }
  writeFile(dir / "random.txt", data);
}

// ostrascore serves as the reference for precision, since this model is too large to work out by
// hand. The output must also be the same, byte for byte, for each number of threads and each block
// size tried.
TEST(PredictScale, PrecisionEqualsOstrascoreAndOutputIndependentOfBlocksAndThreads) {
  TempDir dir;
  writeRandomFixture(dir);
  const Outcome score = runProgram(OSTRASCORE_PATH, dir.path, "random.txt random.model 3");
  ASSERT_EQ(score.status, 0) << score.err;
  std::string want;
  for (int k = 1; k <= 5; ++k) {
    // The match points into score.err, which outlives it, so the captured text can still be read
    // after the lambda returns.
    const std::smatch m = [&] {
      std::smatch s;
      std::regex_search(score.err, s, std::regex("Top " + std::to_string(k) + " Acc=([^\n]*)\n"));
      return s;
    }();
    ASSERT_FALSE(m.empty()) << score.err;
    // The figure is copied as text, so ostrapredict has to agree in the printed digits as well as
    // in the value.
    want += "P@" + std::to_string(k) + "=" + m[1].str() + "\n";
  }

  std::string first_out, first_pred;
  // The first run, with one thread and the default block, sets the reference for the others.
  // Blocks of 7 rows don't divide the 500 instances evenly, and blocks of 1 give the most block
  // borders.
  for (const char* args : {"-t 1", "-t 4", "-t 3 --block 7", "-t 1 --block 1"}) {
    const Outcome r = predict(
        dir.path, std::string(args) + " -k 7 --at 1,2,3,4,5 -o pred.txt random.txt random.model");
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    // Only the beginning is compared, because the nDCG and recall lines follow the precisions.
    EXPECT_EQ(r.out.substr(0, want.size()), want) << args;
    const std::string pred = readFile(dir / "pred.txt");
    // One line for each instance, with or without predictions.
    EXPECT_EQ(std::count(pred.begin(), pred.end(), '\n'), 500) << args;
    if (first_pred.empty()) {
      first_out = r.out;
      first_pred = pred;
    } else {
      EXPECT_EQ(r.out, first_out) << args;
      EXPECT_EQ(pred, first_pred) << args;
    }
  }
}

}  // namespace

}  // namespace ostra
