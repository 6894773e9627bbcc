/*
 * Tests the scoring program mostly from outside: run starts it through the shell in a temporary
 * directory and returns its exit status and stderr, withoutTime removes the one line that varies,
 * and the rest is compared with the expected text. The Predictor fixture gives each such test a
 * fresh model and test set, so exports and damage do not leak between tests. The helpers for the
 * export name and the thread count are also called directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/model/model_store_fixtures.h"
#include "predict/score_driver.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::record;
using fixture::TempDir;
using fixture::writeFile;

// The last dot of the whole path counts, not that of the last component: "data/run.7/m" gives
// "7/m", slash included. Without a dot the path comes back unchanged, and a dot at the end gives
// an empty name.
TEST(ReadableName, TextAfterTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"model_dir.abc", "abc"},         {"./model_dir.abc", "abc"}, {"data/run.7/m", "7/m"},
      {"models/plain", "models/plain"}, {"model_dir.", ""},         {"a.b.c", "c"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(readable_name(path), name) << path;
}

// Zero stands for every refused text. Leading blanks, a plus sign and trailing letters are
// accepted, while a number beyond the range of int is refused rather than truncated: 2147483647
// passes, 99999999999 gives 0.
TEST(NumThread, PositiveIntegersAsStrtolReadsThem) {
  const std::pair<const char*, int> cases[] = {
      {"4", 4},  {"4x", 4}, {"  +3", 3}, {"1", 1},           {"0", 0},
      {"-2", 0}, {"x", 0},  {"", 0},     {"99999999999", 0}, {"2147483647", 2147483647},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(parse_num_thread(text), n) << '"' << text << '"';
}

struct Outcome {
  int status;
  std::string err;
};

// Runs the program in dir with the given arguments (shell words).
Outcome run(const std::string& dir, const std::string& args) {
  // The quotes keep blanks in dir and in the program path together, while args stays unquoted so
  // that the shell splits it. The redirection is resolved after the cd, so stderr.txt lands in dir
  // and each run there overwrites the last.
  const std::string cmd = "cd '" + dir + "' && '" OSTRASCORE_PATH "' " + args + " 2> stderr.txt";
  // system returns a wait status, not the exit code, so it must be decoded with the W macros.
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc)) << cmd;
  return {WEXITSTATUS(rc), readFile(dir + "/stderr.txt")};
}

// Splits off the timing line, which must end the output.
std::string withoutTime(const std::string& err) {
  const size_t at = err.rfind("pred time=");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no timing line in:\n" << err;
    return err;
  }
  // regex_match must cover the whole remainder, so output after the timing line fails here instead
  // of being dropped unseen.
  EXPECT_TRUE(std::regex_match(err.substr(at), std::regex("pred time=[0-9.e+-]+ s\n")))
      << err.substr(at);
  return err.substr(0, at);
}

const char* const kUsage =
    "ostrascore [testfile] [model] [num_thread]\n\tcompute top-1,2,3,4,5 accuracy\n";

// The readable form of the model below.
const char* const kReadable =
    "nr_class 3\nlabel a b c \nnr_feature 4\n3 0:0 1:-0.2 2:0.1 \n1 0:1 \n1 1:1.5 \n1 2:2 \n";

// Classes a, b, c over features 0..3, in two model files; four test
// instances, the last one blank. Ranks per instance: (a c b), (b c), (c a b),
// (c b), so precision at 1..5 is 3/4, 4/8, 4/12, 4/16, 4/20.
class Predictor : public testing::Test {
 protected:
  void SetUp() override {
    fixture::writeAbcModelAndTest(tmp_.path);
    writeFile(tmp_ / "text.model", kReadable);
  }
  TempDir tmp_;
};

// The divisor is 4 instances times k even where fewer than k classes are ranked: the second
// instance ranks two classes, yet top 5 is 4/20 = 0.2.
const char* const kAccuracy =
    "Top 1 Acc=0.75\nTop 2 Acc=0.5\nTop 3 Acc=0.333333\nTop 4 Acc=0.25\nTop 5 Acc=0.2\n";

// Only the call without arguments counts as success. The thread counts 4097 and 100000 are valid
// numbers to parse_num_thread, so their refusal rests on a separate upper limit. Since stderr must
// equal the usage text, no model loading message may precede it.
TEST_F(Predictor, UsageAndItsExitStatus) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"test.txt", 1},
      {"test.txt model_dir.abc", 1},
      {"test.txt model_dir.abc 0", 1},
      {"test.txt model_dir.abc -2", 1},
      {"test.txt model_dir.abc x", 1},
      // The OpenMP runtime crashes when asked for far too many threads.
      {"test.txt model_dir.abc 4097", 1},
      {"test.txt model_dir.abc 100000", 1},
  };
  for (const auto& [args, status] : cases) {
    const Outcome r = run(tmp_.path, args);
    EXPECT_EQ(r.status, status) << args;
    EXPECT_EQ(r.err, kUsage) << args;
  }
}

TEST_F(Predictor, BinaryModelRunMessagesInOrderAndReadableFile) {
  // The fourth argument has no effect on the run; it is there to show that extra words are
  // accepted.
  const Outcome r = run(tmp_.path, "test.txt model_dir.abc 2 ignored");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutTime(r.err),
            std::string("is_binary=1\nnum_model_files=2\nconverting to readable model...\n"
                        "model_dir.abc\nabc\n...\ndone\nNtest=4\n....\n") +
                kAccuracy);
  EXPECT_EQ(readFile(tmp_ / "abc"), kReadable);
}

TEST_F(Predictor, ReadableModelRunScoresTheSame) {
  // This run must come first: it exports the file abc that the next one reads as its model. Equal
  // accuracy then shows that the text form ranks the classes as the binary one does.
  ASSERT_EQ(run(tmp_.path, "test.txt ./model_dir.abc 1").status, 0);
  const Outcome r = run(tmp_.path, "test.txt abc 3x");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutTime(r.err), std::string("is_binary=0\n....\nNtest=4\n....\n") + kAccuracy);
}

TEST_F(Predictor, UnwritableReadableNameStillScores) {
  // Without the recursive option copy takes just the files directly inside the directory, which is
  // enough for a flat model directory.
  std::filesystem::copy(tmp_ / "model_dir.abc", tmp_ / "plain");
  std::filesystem::copy(tmp_ / "model_dir.abc", tmp_ / "model_dir.");
  // "plain" has no dot, so its readable name is the model path itself; "model_dir." yields an
  // empty name, which cannot be opened. Neither may change the exit status or the scores.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "the readable model is not written to \"plain\": it is the model path\n"},
      {"model_dir.",
       "the readable model could not be written to \"\": No such file or directory\n"},
  };
  for (const auto& [path, line] : cases) {
    const Outcome r = run(tmp_.path, std::string("test.txt ") + path + " 2");
    EXPECT_EQ(r.status, 0) << path;
    EXPECT_EQ(withoutTime(r.err),
              std::string("is_binary=1\nnum_model_files=2\nconverting to readable model...\n") +
                  path + "\n" + readable_name(path) + "\n" + line + "done\nNtest=4\n....\n" +
                  kAccuracy)
        << path;
  }
}

// Names that would overwrite the test data, the model or a file outside the
// working directory: no export, one line saying why, and scoring goes on.
TEST_F(Predictor, DangerousReadableNamesAreNotWritten) {
  std::filesystem::copy(tmp_ / "model_dir.abc", tmp_ / "model_dir.tst");
  std::filesystem::copy(tmp_ / "test.txt", tmp_ / "tst");
  std::filesystem::copy(tmp_ / "model_dir.abc", tmp_ / "plainmodel");
  // The last dot of "./plainmodel" is the leading one, so the derived name begins with a slash and
  // points into the root directory.
  const std::string root_name = "/plainmodel";
  // Were the file already there, the check after the runs could not tell whether the program had
  // written it.
  ASSERT_FALSE(std::filesystem::exists(root_name)) << "left by someone else";
  struct Case {
    std::string dir, test, model, name, reason;
  } cases[] = {
      {tmp_.path, "tst", "model_dir.tst", "tst", "it is the test file"},
      {tmp_.path, "test.txt", "./plainmodel", root_name,
       "it is an absolute path, outside the working directory"},
      {tmp_ / "model_dir.abc", "../test.txt", "../model_dir.abc", "abc",
       "it lies inside the model directory"},
  };
  // The third case runs inside the model directory itself, so the harmless looking name "abc"
  // would add a file to the model.
  for (const Case& c : cases) {
    const Outcome r = run(c.dir, c.test + " " + c.model + " 2");
    EXPECT_EQ(r.status, 0) << c.model;
    EXPECT_EQ(withoutTime(r.err),
              "is_binary=1\nnum_model_files=2\nconverting to readable model...\n" + c.model + "\n" +
                  c.name + "\nthe readable model is not written to \"" + c.name +
                  "\": " + c.reason + "\ndone\nNtest=4\n....\n" + kAccuracy)
        << c.model;
  }
  EXPECT_EQ(readFile(tmp_ / "tst"), readFile(tmp_ / "test.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_name));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "model_dir.abc/abc"));
  // A ".." component cannot come from the text after a last "." today; the
  // guard holds for any derivation.
  EXPECT_NE(unsafe_readable_name("a/../b", "test.txt", tmp_.path), "");
  // An empty result means the name may be used; a relative name with a subdirectory is no reason
  // to refuse.
  EXPECT_EQ(unsafe_readable_name("7/m", "test.txt", tmp_ / "model_dir.abc"), "");
}

// The export replaces a symbolic link of its name instead of writing through
// it, and leaves no temporary file behind.
TEST_F(Predictor, ReadableExportReplacesASymbolicLink) {
  writeFile(tmp_ / "victim", "precious\n");
  std::filesystem::create_symlink("victim", tmp_ / "abc");
  ASSERT_EQ(run(tmp_.path, "test.txt model_dir.abc 2").status, 0);
  EXPECT_EQ(readFile(tmp_ / "victim"), "precious\n");
  // is_symlink looks at the entry itself without following it, so it tells a replaced link from
  // one that was written through.
  EXPECT_FALSE(std::filesystem::is_symlink(tmp_ / "abc"));
  EXPECT_EQ(readFile(tmp_ / "abc"), kReadable);
  for (const auto& entry : std::filesystem::directory_iterator(tmp_.path))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(Predictor, EmptyTestSetGivesNotANumber) {
  writeFile(tmp_ / "empty.txt", "");
  const Outcome r = run(tmp_.path, "empty.txt text.model 2");
  EXPECT_EQ(r.status, 0);
  // With no instances each accuracy is 0/0. The sign of such a NaN differs between platforms,
  // hence the optional minus, and the progress line after Ntest=0 is empty.
  EXPECT_TRUE(std::regex_match(
      withoutTime(r.err), std::regex("is_binary=0\n[.]{4}\nNtest=0\n\n(Top [1-5] Acc=-?nan\n){5}")))
      << r.err;
}

TEST_F(Predictor, DamagedModelOrMissingTestFileFails) {
  // The whole record has 8 + 12 = 20 bytes. Cut to 15, it keeps its header and 7 bytes of the
  // pair, the numbers in the expected message.
  writeFile(tmp_ / "model_dir.abc/model.1", record(1, {{2, 1.5}}).substr(0, 15));
  Outcome r = run(tmp_.path, "test.txt model_dir.abc 2");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "is_binary=1\nnum_model_files=2\nmodel_dir.abc/model.1: byte 0: record of class 1 "
            "cut short: 1 pairs need 12 bytes, 7 remain\n");

  // The intact text.model is used because model_dir.abc is damaged by now, so the failure can only
  // come from the test file.
  r = run(tmp_.path, "missing.txt text.model 2");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Ntest="), std::string::npos) << r.err;
}

}  // namespace

}  // namespace ostra
