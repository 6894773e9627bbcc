// ostratune as a user runs it, against ostraprep, ostrafit and ostrapredict
// run by hand on the same fold.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/model_store_fixtures.h"
#include "tune/tune_data.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

// status is the exit code already unpacked from what std::system returns, not the raw wait status.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs in dir, so relative names in args refer to files there. args goes to the shell unquoted: it
// is split at spaces, and a caller must quote a name that contains one. Each run overwrites
// stdout.txt and stderr.txt, so both are read before returning.
Outcome run(const std::string& dir, const std::string& program, const std::string& args) {
  const std::string cmd =
      "cd '" + dir + "' && '" + program + "' " + args + " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  // WEXITSTATUS means something only after a normal exit.
  EXPECT_TRUE(WIFEXITED(rc)) << cmd;
  return {WEXITSTATUS(rc), readFile(dir + "/stdout.txt"), readFile(dir + "/stderr.txt")};
}

// Empty text gives no lines, and a final newline adds no empty one: "a\nb\n" gives two.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "name=value" lines of ostrapredict.
std::map<std::string, double> metric_lines(const std::string& text) {
  std::map<std::string, double> metrics;
  for (const std::string& line : lines_of(text))
    if (const size_t eq = line.find('='); eq != std::string::npos)
      metrics[line.substr(0, eq)] = std::stod(line.substr(eq + 1));
  return metrics;
}

// The value of "name": in the JSON text of fold f of setting s.
double json_fold_value(const std::string& json, size_t s, size_t f, const std::string& name) {
  // Finds the text by position, without parsing the JSON: for s = 1 and f = 2 it goes to the
  // second "folds" array and then to the third brace after it. This holds only while a fold's
  // object has no object nested inside it.
  size_t at = 0;
  for (size_t i = 0; i <= s; ++i) at = json.find("\"folds\": [", at + 1);
  for (size_t i = 0; i <= f; ++i) at = json.find('{', at + 1);
  at = json.find("\"" + name + "\": ", at);
  EXPECT_NE(at, std::string::npos) << name;
  // The 4 covers the two quotes, the colon and the space around the name: for P@1 the number
  // starts 3 + 4 = 7 characters on.
  return std::stod(json.substr(at + name.size() + 4));
}

class TuneProgram : public testing::Test {
 protected:
  void SetUp() override {
    // The fixed seed gives every test the same 240 training rows, in a directory of its own.
    const Outcome made = run(dir_.path, GEN_DATA_PATH,
                             "--topics -n 240 -t 10 -d 300 -k 24 -f 12 -s 4 train.txt test.txt");
    ASSERT_EQ(made.status, 0) << made.err;
  }
  TempDir dir_;
};

// The table's figures for a setting on a fold are what ostraprep fitted on
// the fold's training part, ostrafit with the setting and ostrapredict on the
// held-out part give.
TEST_F(TuneProgram, FoldFiguresEqualOstrafitAndOstrapredictOnThatFold) {
  const Outcome tuned = run(dir_.path, OSTRATUNE_PATH,
                            "--tfidf --l2 --folds 3 -s 9 -n 2 -c 0.5,2 -l 0.03 -e none,0.2 "
                            "--metric PSP@5 --json table.json train.txt");
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  const std::string json = readFile(dir_ / "table.json");

  const std::vector<std::string> rows = lines_of(readFile(dir_ / "train.txt"));
  // The fold count and seed must repeat --folds 3 and -s 9 above; otherwise the parts made by hand
  // are not the ones ostratune scored.
  const std::vector<int> part = fold_split(rows.size(), 3, 9);
  const int f = 1;
  std::string fit_part, held_part;
  for (size_t i = 0; i < rows.size(); ++i) (part[i] == f ? held_part : fit_part) += rows[i] + "\n";
  writeFile(dir_ / "fit.txt", fit_part);
  writeFile(dir_ / "held.txt", held_part);
  // The transform is fitted on the training part and saved as t, then applied unchanged to the
  // held-out part, so no held-out row influences it.
  ASSERT_EQ(run(dir_.path, OSTRAPREP_PATH, "--tfidf --l2 --save t fit.txt pfit.txt").status, 0);
  ASSERT_EQ(run(dir_.path, OSTRAPREP_PATH, "--apply t held.txt pheld.txt").status, 0);

  // The order must be that of the grid, stop value fastest and then cost, because s also selects
  // the setting in the JSON. A setting with none is written here by leaving out -e.
  const char* settings[] = {"-c 0.5 -l 0.03", "-c 0.5 -l 0.03 -e 0.2", "-c 2 -l 0.03",
                            "-c 2 -l 0.03 -e 0.2"};
  for (size_t s = 0; s < 4; ++s) {
    // Seed and thread count are the same as in the tuning run. Each pass trains under the name m
    // again, so the model must be scored before the next pass.
    const Outcome fit = run(dir_.path, OSTRAFIT_PATH,
                            std::string("-q -p 0 -s 9 -n 2 ") + settings[s] + " pfit.txt m");
    ASSERT_EQ(fit.status, 0) << fit.err;
    const Outcome scored =
        run(dir_.path, OSTRAPREDICT_PATH, "-t 2 --propensity pfit.txt pheld.txt model_dir.m");
    ASSERT_EQ(scored.status, 0) << scored.err;
    const std::map<std::string, double> expected = metric_lines(scored.out);
    for (const char* name : {"P@1", "P@3", "P@5", "nDCG@5", "PSP@5"}) {
      // Stops with the program's output when a metric is missing, before at() would throw.
      ASSERT_EQ(expected.count(name), 1u) << scored.out;
      // ostrapredict prints six digits.
      EXPECT_NEAR(json_fold_value(json, s, f, name), expected.at(name), 1e-6)
          << settings[s] << " " << name;
    }
  }
}

// One held-out part instead of folds: its table, and a JSON file that reads.
TEST_F(TuneProgram, HoldoutGivesOnePartAndTheJsonReads) {
  const Outcome tuned = run(dir_.path, OSTRATUNE_PATH,
                            "--holdout 0.25 -c 1 -l 0.1 -e none --json \"a b.json\" train.txt");
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  EXPECT_NE(tuned.out.find("over 1 held-out part"), std::string::npos) << tuned.out;
  const std::string json = readFile(dir_ / "a b.json");
  EXPECT_NE(json.find("\"split\": {\"holdout\": 0.25}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"e\": null"), std::string::npos) << json;
  // json.load raises an error on malformed text, which makes python3 exit with a nonzero status.
  const std::string check = "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" +
                            (dir_ / "a b.json") + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << json;
}

// The printed commands train the best setting on the whole file.
TEST_F(TuneProgram, PrintsTheBestSettingAndCommandsThatTrainIt) {
  const Outcome tuned =
      run(dir_.path, OSTRATUNE_PATH, "--l2 -n 2 -c 0.1,1 -l 0.1 -e 0.2 --metric P@1 train.txt");
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  const std::vector<std::string> out = lines_of(tuned.out);
  // The header, two settings, the best, a line and two commands.
  ASSERT_EQ(out.size(), 7u) << tuned.out;
  // rfind from position 0 tests for a prefix. The winning cost is left open, as either 0.1 or 1
  // may score best.
  EXPECT_EQ(out[3].rfind("best by P@1: -c ", 0), 0u) << out[3];
  EXPECT_EQ(out[5], "  ostraprep --l2 --save train.transform train.txt train.prep.txt");
  EXPECT_EQ(out[6].rfind("  ostrafit -n 2 -s 1 -c ", 0), 0u) << out[6];
  // The printed commands name the programs without a path, so their build directories are put
  // first in PATH. Single quotes protect those directories, while $PATH sits in double quotes for
  // the shell to expand.
  const std::string path = std::string("PATH='") + OSTRAPREP_DIR + ":" + OSTRAFIT_DIR + ":'\"$PATH\"";
  // The order matters: the ostraprep line writes train.prep.txt before ostrafit runs. substr(2)
  // drops the indent.
  for (size_t line = 5; line < 7; ++line) {
    const std::string cmd = "cd '" + dir_.path + "' && " + path + " " + out[line].substr(2) +
                            " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Content in either of the two files is enough; the check fails only if both are empty.
  EXPECT_FALSE(readFile(dir_ / "model_dir.model/model.0").empty() &&
               readFile(dir_ / "model_dir.model/model.1").empty());
}

// Faults found once the data is read end the run with one line and status 1.
TEST_F(TuneProgram, RefusalsAreOneLine) {
  // Three rows are too few for 5 folds, and a holdout of 0.1 comes to 0.3 rows, which rounds to
  // none.
  writeFile(dir_ / "three.txt", "a 1:1\nb 2:1\na 3:1\n");
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"missing.txt", "missing.txt"},
      {"--folds 5 three.txt", "ostratune: 5 folds need at least as many rows, the file has 3"},
      {"--holdout 0.1 three.txt", "leaves no row in one of the two parts"},
      {"--json train.txt train.txt", "is both read and written"},
      {"--from xc train.txt", "train.txt"},
      {"-c 1,x train.txt", "ostratune: -c needs a finite number above 0, not \"x\" (ostratune --help"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(dir_.path, OSTRATUNE_PATH, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
  // Generated rows hold no brace but the JSON table does, so a brace here would mean that --json
  // train.txt had overwritten its input.
  EXPECT_EQ(readFile(dir_ / "train.txt").find('{'), std::string::npos) << "the input kept";
}

}  // namespace

}  // namespace ostra
