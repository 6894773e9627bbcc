/*
 * Checks how ostratune's command line turns into TuneOptions and then into a grid of settings,
 * without training or reading data. Each test passes a list of words to one helper, which builds
 * an argv and calls parse_tune_options. The result comes back in one of three ways: as options, as
 * an InputError for a refused line, or as cli::Asked for help and version.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "io/error.h"
#include "tune/grid_run.h"
#include "tune/tune_options.h"

namespace ostra {

namespace {

// The words are taken by value because argv points into their buffers, which must live until the
// call returns. The program name goes in before the pointers are gathered, as an insertion
// afterwards could move the strings and leave argv dangling.
TuneOptions parse(std::vector<std::string> words) {
  words.insert(words.begin(), "ostratune");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return parse_tune_options(static_cast<int>(argv.size()), argv.data());
}

TEST(TuneOptions, ListsBecomeTheGridLambdaSlowest) {
  const TuneOptions o =
      parse({"-c", "0.5,2", "-l", "0,0.1", "-e", "none,0.2", "--metric", "nDCG@5", "train.txt"});
  EXPECT_EQ(o.train_path, "train.txt");
  EXPECT_EQ(o.metric, TuneMetric::ndcg5);
  const std::vector<TuneSetting> grid = tune_grid(o);
  // Two lambdas, two costs and two stop values give 2 * 2 * 2 = 8 settings. Index 4 * l + 2 * c +
  // e holds the l-th lambda, c-th cost and e-th stop value, so lambda 0.1 starts at 4.
  ASSERT_EQ(grid.size(), 8u);
  EXPECT_EQ(grid[0].lambda, 0);
  EXPECT_EQ(grid[0].cost, 0.5);
  // The word none leaves stop_eps unset, which differs from 0, a value -e refuses.
  EXPECT_FALSE(grid[0].stop_eps);
  EXPECT_EQ(grid[1].stop_eps, 0.2);
  EXPECT_EQ(grid[2].cost, 2);
  EXPECT_EQ(grid[4].lambda, 0.1);
}

TEST(TuneOptions, DefaultGridCoversTheUsefulRange) {
  const TuneOptions o = parse({"train.txt"});
  EXPECT_EQ(o.folds, 3);
  EXPECT_EQ(o.metric, TuneMetric::p3);
  // These two stop the test on an empty list, where min_element would return end() and must not be
  // dereferenced.
  ASSERT_FALSE(o.costs.empty());
  ASSERT_FALSE(o.lambdas.empty());
  EXPECT_LE(*std::min_element(o.costs.begin(), o.costs.end()), 0.05);
  EXPECT_GE(*std::max_element(o.costs.begin(), o.costs.end()), 2);
  EXPECT_LE(*std::min_element(o.lambdas.begin(), o.lambdas.end()), 0.01);
  EXPECT_GE(*std::max_element(o.lambdas.begin(), o.lambdas.end()), 0.3);
}

// Every refusal is one line that names what was wrong.
TEST(TuneOptions, BadGridsAndOptionsAreRefusedWithOneLine) {
  // says need only occur somewhere in the message, so a case can pin the whole wording or just its
  // start.
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"-c", "0.5,,1", "t"}, "-c has an empty item in \"0.5,,1\""},
      {{"-c", "0.5,", "t"}, "-c has an empty item"},
      {{"-c", "", "t"}, "-c has an empty item"},
      {{"-c", "0", "t"}, "-c needs a finite number above 0, not \"0\""},
      {{"-c", "0.5,1x", "t"}, "-c needs a finite number above 0, not \"1x\""},
      {{"-c", "inf", "t"}, "-c needs a finite number"},
      {{"-c", "1,1.0", "t"}, "-c lists 1.0 twice"},
      {{"-l", "-0.1", "t"}, "-l needs a finite number of at least 0"},
      {{"-l", "nan", "t"}, "-l needs a finite number"},
      {{"-e", "0", "t"}, "-e needs a finite number above 0"},
      {{"-e", "none,0.2,none", "t"}, "-e lists none twice"},
      {{"--folds", "1", "t"}, "--folds needs a whole number from 2 to 100"},
      {{"--folds", "3.5", "t"}, "--folds needs a whole number"},
      {{"--holdout", "1", "t"}, "--holdout needs a fraction below 1"},
      {{"--holdout", "0", "t"}, "--holdout needs a finite number above 0"},
      {{"--holdout", "0.2", "--folds", "3", "t"}, "--folds and --holdout exclude each other"},
      {{"-n", "0", "t"}, "-n needs a whole number from 1"},
      {{"-s", "-1", "t"}, "-s needs a whole number from 0"},
      {{"--metric", "P@2", "t"}, "--metric needs P@1, P@3, P@5, nDCG@5 or PSP@5"},
      {{"--from", "csv", "t"}, "--from needs text or xc"},
      {{"--labels", "l.txt", "t"}, "--labels is the two-file form of --from xc"},
      {{"-p", "-1", "t"}, "-p needs a number from 0 to 86400"},
      {{"--tfidf=yes", "t"}, "--tfidf"},
      {{"--bogus", "t"}, "unknown option --bogus"},
      {{"-c"}, "-c needs a value"},
      {{"-n", "2"}, "expected a training file, found 0 arguments"},
      {{"a", "b"}, "expected a training file, found 2 arguments"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    try {
      parse(c.words);
      ADD_FAILURE() << "accepted: " << joined;
    } catch (const InputError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.kind, InputErrorKind::usage) << joined;
      EXPECT_NE(message.find(c.says), std::string::npos) << joined << "-> " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(TuneOptions, HelpAndVersionWhereverTheyStand) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-c", "1", "--help"}, {"-h", "t"}, {"t", "--version"}}) {
    try {
      parse(words);
      ADD_FAILURE() << words[0];
    } catch (const cli::Asked& asked) {
      // Asked must be thrown in all three cases; version is true for the last alone, since the
      // other two end in --help and t.
      EXPECT_EQ(asked.version, words.back() == "--version");
    }
  }
}

}  // namespace

}  // namespace ostra
