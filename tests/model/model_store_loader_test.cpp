/*
 * Loads hand-built models through readModel, from a binary directory and from a text file, and
 * compares the per-feature weight lists, the class names and the stderr output exactly. Valid
 * models go through loadCapturing, which returns the model together with what was printed. Damaged
 * models come from a table: each row is written to a fresh temporary directory, loaded, and must
 * raise an InputError whose kind and whole message fit the row. The class name lookup is tested on
 * its own, without files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "io/error.h"
#include "model/model_store.h"
#include "tests/model/model_store_fixtures.h"
#include "model/run_record.h"

namespace ostra {

namespace {

using fixture::int32;
using fixture::List;
using fixture::pairs;
using fixture::record;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeModelDir;

// Takes only models that load. GetCapturedStderr both ends the capture and returns its text, so it
// has to run once after each CaptureStderr, and an InputError from readModel would pass it by.
// Tests that expect a rejection pair the two calls around their own catch.
StaticModel loadCapturing(const std::string& path, bool is_binary, std::string& err) {
  testing::internal::CaptureStderr();
  StaticModel m = readModel(path.c_str(), is_binary);
  err = testing::internal::GetCapturedStderr();
  return m;
}

// The three files hold the records of classes 5 0 1 3, then 2 7, then 4 6, so each of the eight
// classes has exactly one record but not in index order. The binary form is grouped by class while
// the loaded model is grouped by feature, so this pins how the loader regroups the pairs.
TEST(LoadBinary, ListsFollowFileOrderAndOnlyAnnouncedFilesAreRead) {
  TempDir tmp;
  const std::string dir = tmp / "model_dir.x";
  writeModelDir(dir, {"a", "b", "c", "d", "e", "f", "g", "h"}, 5,
                {record(5, {{0, 0.2}}) + record(0, {}) + record(1, {}) + record(3, {}),
                 record(2, {{0, 0.7}}) + record(7, {{3, 0.5}, {1, -0.25}}),
                 record(4, {}) + record(6, {{1, 0.125}})});
  // A file left by an earlier run with more threads: never opened.
  writeFile(dir + "/model.3", "garbage");

  std::string err;
  const StaticModel m = loadCapturing(dir, true, err);
  // The exact match also shows that no warning is printed, since writeModelDir leaves a closed run
  // record. The extra model.3 holds 7 bytes, less than the 8 of the smallest record, so reading it
  // as a model file could not succeed.
  EXPECT_EQ(err, "num_model_files=3\n");
  EXPECT_EQ(m.K, 8);
  EXPECT_EQ(m.D, 5);
  ASSERT_EQ(m.w.size(), 5);
  // Class 5 stands before class 2 because its record is in model.0 and that of class 2 in model.1.
  // Sorting the list by class would break this.
  EXPECT_EQ(pairs(m.w[0]), (List{{5, 0.2}, {2, 0.7}}));
  EXPECT_EQ(pairs(m.w[1]), (List{{7, -0.25}, {6, 0.125}}));
  EXPECT_TRUE(m.w[2].empty());
  EXPECT_EQ(pairs(m.w[3]), (List{{7, 0.5}}));
  EXPECT_TRUE(m.w[4].empty());
  EXPECT_EQ(m.label_name_list[7], "h");
  EXPECT_EQ(m.class_of("c"), 2);
  // An unknown name gives -1 and raises nothing.
  EXPECT_EQ(m.class_of("z"), -1);
}

// Feature 1 collects one pair from each of three records, and the last of them is in another file.
// The total of 4 is 0 + 3 + 1 over the three features, so a pair stored twice or lost between
// files would show in entries() even if a list looked right.
TEST(LoadBinary, StoreHoldsEachPairOnce) {
  TempDir tmp;
  const std::string dir = tmp / "model_dir.x";
  // Four entries, three of them on feature 1, over two files.
  writeModelDir(dir, {"a", "b", "c"}, 3,
                {record(0, {{1, 0.5}}) + record(1, {{1, 0.25}, {2, 1.0}}), record(2, {{1, 2.0}})});
  std::string err;
  const StaticModel m = loadCapturing(dir, true, err);
  EXPECT_EQ(pairs(m.w[1]), (List{{0, 0.5}, {1, 0.25}, {2, 2.0}}));
  EXPECT_EQ(pairs(m.w[2]), (List{{1, 1.0}}));
  EXPECT_EQ(m.w.entries(), 4u);
}

// Read by position, the meta text gives 2 classes, the names x and y, 3 features and 2 files.
TEST(LoadBinary, EmptyFilesAndKeywordsAreNotCompared) {
  TempDir tmp;
  const std::string dir = tmp / "m";
  std::filesystem::create_directories(dir);
  // Misspelled keywords and arbitrary line breaks still load: fields are
  // found by position.
  writeFile(dir + "/meta", "classes 2 names\nx y features 3 files\n2");
  // Each class needs a record even when it has no weights, so two bare 8-byte headers make the
  // model complete. Their order, 1 before 0, does not matter.
  writeFile(dir + "/model.0", record(1, {}) + record(0, {}));
  // A file of zero bytes is a valid model file with no records, but it must exist because the meta
  // file announces it.
  writeFile(dir + "/model.1", "");
  std::string err;
  const StaticModel m = loadCapturing(dir, true, err);
  // Without a run record, as an earlier version wrote it: one warning.
  EXPECT_EQ(err, "num_model_files=2\n" + unrecorded_warning(dir));
  EXPECT_EQ(m.K, 2);
  EXPECT_EQ(m.D, 3);
  EXPECT_EQ(m.label_name_list, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(m.w.size(), 3);
  EXPECT_EQ(m.w.entries(), 0u);
}

// Checks the lookup against a std::map filled in the same class order. With repeated names the
// lowest class index has to win.
TEST(ClassDictionary, EveryNameGivesItsFirstClassAmongRepeatsAndCollisions) {
  StaticModel m;
  // Every fifth name repeats an earlier one; 5000 names in a table at most
  // half full probe many neighbouring slots.
  std::map<std::string, int> first;  // the reference: emplace keeps the first
  for (int c = 0; c < 5000; ++c) {
    // Class 4 is named "n2" and repeats class 2. Class 9 is named "n4", which is new, because
    // class 4 did not take that name, so class_of("n4") must be 9. That gives 4000 + 500 = 4500
    // distinct names among the 5000.
    m.label_name_list.push_back("n" + std::to_string(c % 5 == 4 ? c / 2 : c));
    first.emplace(m.label_name_list.back(), c);
  }
  // The index is built from label_name_list, so the names must all be in place before this call.
  m.index_names();
  EXPECT_EQ(m.distinct_names, static_cast<int>(first.size()));
  for (const auto& [name, c] : first) EXPECT_EQ(m.class_of(name), c) << name;
  // "n4999" is absent because class 4999 is named "n2499", and "n5000" lies just past the last
  // class. "n1 " shows that a trailing blank makes a different name.
  for (const char* unknown : {"n4999", "n5000", "", "n1 "})
    EXPECT_EQ(m.class_of(unknown), -1) << unknown;
  // A model without names, on which index_names was never called, must still answer -1.
  EXPECT_EQ(StaticModel().class_of("n1"), -1);
}

// Each feature is an entry count followed by that many class:weight entries. Entries with weight 0
// stay in the list, and class 3 stays ahead of class 0 in feature 1, as written.
TEST(LoadText, EntriesInWrittenOrderWithZerosKept) {
  TempDir tmp;
  const std::string path = tmp / "model";
  writeFile(path,
            "nr_class 4\nlabel p q r s \nnr_feature 4\n"
            "4 0:0 1:-0.5 2:0 3:2.5e+08 \n"
            "2 3:1e-05 0:1 \n"
            "0 \n"
            "1\n2:7 ");  // line ends carry no meaning
  std::string err;
  const StaticModel m = loadCapturing(path, false, err);
  EXPECT_EQ(err, "....\n");  // D below 100: one dot per feature
  ASSERT_EQ(m.w.size(), 4);
  EXPECT_EQ(pairs(m.w[0]), (List{{0, 0.0}, {1, -0.5}, {2, 0.0}, {3, 2.5e8}}));
  EXPECT_EQ(pairs(m.w[1]), (List{{3, 0.00001}, {0, 1.0}}));
  EXPECT_TRUE(m.w[2].empty());
  EXPECT_EQ(pairs(m.w[3]), (List{{2, 7.0}}));
}

// 250 features give 125 dots, one for every two features, while 100 features still give one dot
// each. With no features the line end is printed all the same.
TEST(LoadText, ProgressDotsForLargeAndEmptyFeatureCounts) {
  TempDir tmp;
  struct Case {
    int D;
    std::string dots;
  } cases[] = {{250, std::string(125, '.')}, {100, std::string(100, '.')}, {0, ""}};
  for (const Case& c : cases) {
    const std::string path = tmp / ("m" + std::to_string(c.D));
    std::string text = "nr_class 1\nlabel a \nnr_feature " + std::to_string(c.D) + "\n";
    // Features without entries are enough here: unlike a binary model, a text model may have a
    // class that occurs nowhere.
    for (int j = 0; j < c.D; ++j) text += "0 \n";
    writeFile(path, text);
    std::string err;
    const StaticModel m = loadCapturing(path, false, err);
    EXPECT_EQ(err, c.dots + "\n") << "D=" << c.D;
    EXPECT_EQ(m.w.size(), c.D);
  }
}

// Every damaged file ends the process with status 1 and one line naming the
// file and the fault.
struct Damage {
  // Also the name of the generated test, so it must be unique and hold only characters that
  // GoogleTest accepts in test names.
  const char* name;
  bool binary;
  // When empty, the file is not created at all, which is how the missing-file cases are made.
  std::string meta;                // binary: the meta file; text: the model file
  // Entry f becomes model.f. An empty string still creates the file, and there may be fewer
  // entries than the meta text announces.
  std::vector<std::string> files;  // binary: model files
  // May end in ":line" where the message gives a line number, as in "meta:2".
  std::string file;                // the file the message names, relative
  // Must match to the end of the message. A text starting with "cannot be opened" also selects the
  // expected error kind.
  std::string message;             // regex for what follows "<file>: "
};

// Temporary paths and names such as "model.0" contain characters special to a regex. Unescaped,
// the dot would match any character and a wrong file name could pass.
std::string regexEscape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (std::strchr("\\^$.|?*+()[]{}", ch)) out += '\\';
    out += ch;
  }
  return out;
}

// Allows classes 0..2 and features 0..3, the ranges quoted in the messages of the cases that use
// it.
const std::string kMeta3 = "nr_class 3\nlabel a b c \nnr_feature 4\nnum_files 1\n";
const std::string kText3 = "nr_class 3\nlabel a b c \nnr_feature 2\n";

// Byte offsets are those of the record's start: 8 bytes for class and count plus 12 per pair. In
// RecordCutShort the record has 8 + 24 = 32 bytes, and cutting it to 25 leaves 17 after the
// header. TextHugeD needs 2 * 2000000000 - 1 bytes, a digit per feature and a separator between
// them. Many binary rows also lack records for some classes, so a fault inside a record must be
// raised before the check for missing classes.
std::vector<Damage> damages() {
  return {
      {"MetaMissing", true, "", {}, "meta", "cannot be opened \\(No such file or directory\\)"},
      {"ModelFileMissing",
       true,
       "nr_class 1 label a nr_feature 1 num_files 2",
       {""},
       "model.1",
       "cannot be opened \\(No such file or directory\\)"},
      {"NegativeK",
       true,
       "nr_class -2 label nr_feature 1 num_files 0",
       {},
       "meta:1",
       "negative class count -2"},
      {"KNotANumber",
       true,
       "nr_class 3x label a b c nr_feature 1 num_files 0",
       {},
       "meta:1",
       "expected class count \\(an integer\\), found \"3x\""},
      {"NegativeD",
       true,
       "nr_class 1 label a nr_feature -1 num_files 0",
       {},
       "meta:1",
       "negative feature count -1"},
      {"HugeD",
       true,
       "nr_class 1 label a nr_feature 2147483647 num_files 0",
       {},
       "meta:1",
       "feature count 2147483647 needs [0-9]+ bytes, more than this machine's memory"},
      {"NegativeFileCount",
       true,
       "nr_class 1 label a nr_feature 1 num_files -3",
       {},
       "meta:1",
       "negative model file count -3"},
      {"MetaRepeatsAName",
       true,
       "nr_class 3\nlabel a b a \nnr_feature 1\nnum_files 0\n",
       {},
       "meta:2",
       "class name \"a\" of class 2 repeats that of class 0"},
      {"TextRepeatsAName",
       false,
       "nr_class 4\nlabel\nx\ny\nz\ny\nnr_feature 1\n4 0:1 1:2 2:3 3:4 \n",
       {},
       "model:6",
       "class name \"y\" of class 3 repeats that of class 1"},
      {"MetaEndsInNames",
       true,
       "nr_class 3\nlabel a b\n",
       {},
       "meta",
       "file ends after 2 of 3 class names"},
      {"MetaEndsBeforeFileCount",
       true,
       "nr_class 1\nlabel a\nnr_feature 2\nnum_files\n",
       {},
       "meta",
       "file ends before model file count"},
      {"ClassIndexTooLarge",
       true,
       kMeta3,
       {record(0, {}) + record(3, {{0, 1.0}})},
       "model.0",
       "byte 8: class index 3 outside 0\\.\\.2"},
      {"ClassIndexNegative",
       true,
       kMeta3,
       {record(-1, {})},
       "model.0",
       "byte 0: class index -1 outside 0\\.\\.2"},
      {"NegativeCount",
       true,
       kMeta3,
       {int32(1) + int32(-5) + std::string(60, '\0')},
       "model.0",
       "byte 0: record of class 1: negative count -5"},
      {"CountBeyondFile",
       true,
       kMeta3,
       {int32(1) + int32(1000000000) + std::string(24, '\0')},
       "model.0",
       "byte 0: record of class 1 cut short: 1000000000 pairs need 12000000000 bytes, 24 remain"},
      {"RecordCutShort",
       true,
       kMeta3,
       {record(2, {{1, 1.0}, {2, 2.0}}).substr(0, 25)},
       "model.0",
       "byte 0: record of class 2 cut short: 2 pairs need 24 bytes, 17 remain"},
      {"StrayBytesAfterRecord",
       true,
       kMeta3,
       {record(2, {}) + "abc"},
       "model.0",
       "byte 8: record cut short \\(3 bytes left, a record needs at least 8\\)"},
      {"FeatureIndexTooLarge",
       true,
       kMeta3,
       {record(1, {{0, 1.0}, {4, 1.0}})},
       "model.0",
       "byte 0: record of class 1: feature index 4 outside 0\\.\\.3"},
      {"FeatureIndexNegative",
       true,
       kMeta3,
       {record(1, {{-1, 1.0}})},
       "model.0",
       "byte 0: record of class 1: feature index -1 outside 0\\.\\.3"},
      {"SecondRecordOfClass",
       true,
       kMeta3,
       {record(1, {}) + record(0, {}) + record(1, {})},
       "model.0",
       "byte 16: second record of class 1 \\(the first is in model\\.0\\)"},
      {"FeatureTwiceInRecord",
       true,
       kMeta3,
       {record(1, {{2, 1.0}, {0, 1.0}, {2, 3.0}})},
       "model.0",
       "byte 0: record of class 1: feature index 2 occurs twice"},
      {"WeightInfinite",
       true,
       kMeta3,
       {record(0, {}) + record(1, {{2, 1.0}, {3, HUGE_VAL}})},
       "model.0",
       "byte 8: record of class 1: weight inf of feature 3 is not a finite number"},
      {"WeightNaN",
       true,
       kMeta3,
       {record(2, {{0, std::nan("")}})},
       "model.0",
       "byte 0: record of class 2: weight -?nan of feature 0 is not a finite number"},
      {"ClassesWithoutRecord",
       true,
       kMeta3,
       {record(1, {{0, 1.0}})},
       "",
       "2 of 3 classes have no record in the model files, the first is \"a\"; the model is "
       "incomplete"},
      {"TextWeightInfinite",
       false,
       kText3 + "3 0:1 1:1e999 2:1\n",
       {},
       "model:4",
       "entry \"1:1e999\": weight is not a finite number"},
      {"TextWeightNaN",
       false,
       kText3 + "3 0:1 1:1 2:1\n1 0:nan\n",
       {},
       "model:5",
       "entry \"0:nan\": weight is not a finite number"},
      {"TextMissing", false, "", {}, "model", "cannot be opened \\(No such file or directory\\)"},
      {"TextEntryWithoutColon",
       false,
       kText3 + "3 0:1 1:1 2:1\n1 2\n",
       {},
       "model:5",
       "entry \"2\" has no \":\""},
      {"TextEntryWithoutWeight",
       false,
       kText3 + "3 0:1 1:1 2:\n",
       {},
       "model:4",
       "entry \"2:\" is not class:weight"},
      {"TextClassTooLarge",
       false,
       kText3 + "3 0:1 1:1 3:1\n",
       {},
       "model:4",
       "entry \"3:1\": class index outside 0\\.\\.2"},
      {"TextClassNotANumber",
       false,
       kText3 + "3 0:1 x:1 2:1\n",
       {},
       "model:4",
       "entry \"x:1\": class index is not an integer"},
      {"TextWeightNotANumber",
       false,
       kText3 + "3 0:1 1:1 2:abc\n",
       {},
       "model:4",
       "entry \"2:abc\": weight is not a number"},
      {"TextClassTwice",
       false,
       kText3 + "3 0:1 1:1 2:1\n2 1:1 1:2\n",
       {},
       "model:5",
       "class 1 occurs twice in feature 1"},
      {"TextNegativeCount",
       false,
       kText3 + "3 0:1 1:1 2:1\n-1\n",
       {},
       "model:5",
       "negative entry count of feature 1 -1"},
      {"TextCountBeyondFile",
       false,
       kText3 + "3 0:1 1:1 2:1\n2000000000 1:1\n",
       {},
       "model:5",
       "feature 1 announces 2000000000 entries, more than the [0-9]+ remaining bytes can hold"},
      {"TextHugeD",
       false,
       "nr_class 1 label a nr_feature 2000000000\n1 0:1\n",
       {},
       "model:1",
       "feature count 2000000000 needs at least 3999999999 more bytes, [0-9]+ remain"},
      {"TextEndsBeforeFeature",
       false,
       kText3 + "3 0:1 1:1 2:1\n",
       {},
       "model",
       "file ends before entry count of feature 1"},
      {"TextEndsInEntries",
       false,
       kText3 + "3 0:1 1:1 2:1\n3 0:1 1:1",
       {},
       "model",
       "file ends in feature 1 after 2 of 3 entries"},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedModel : public testing::TestWithParam<Damage> {};

// Builds the damaged model, loads it and checks three things apart: the message, the error kind
// and what reached stderr.
TEST_P(DamagedModel, RaisesOneLineNamingTheFile) {
  const Damage& d = GetParam();
  TempDir tmp;
  std::string path;
  if (d.binary) {
    path = tmp / "model_dir.d";
    std::filesystem::create_directories(path);
    if (!d.meta.empty()) writeFile(path + "/meta", d.meta);
    for (size_t f = 0; f < d.files.size(); ++f)
      writeFile(path + "/model." + std::to_string(f), d.files[f]);
  } else {
    path = tmp / "model";
    if (!d.meta.empty()) writeFile(path, d.meta);
  }
  // An empty file name stands for the model directory itself.
  const std::string named =
      d.file.empty() ? path : (d.binary ? path + "/" : tmp.path + "/") + d.file;
  testing::internal::CaptureStderr();
  // These are declared outside the try block because the exception object is gone once the handler
  // ends, and the checks come later.
  bool raised = false;
  InputErrorKind kind = InputErrorKind::content;
  std::string message;
  try {
    readModel(path.c_str(), d.binary);
  } catch (const InputError& e) {
    raised = true;
    kind = e.kind;
    message = e.what();
  }
  // The capture ends before the first assertion, since a failing ASSERT_TRUE returns from the test
  // at once and would leave stderr captured for the tests after it.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(raised);
  // regex_match has to cover the whole message and "." does not match a line break, so added text
  // or a second line fails the test.
  EXPECT_TRUE(std::regex_match(message, std::regex(regexEscape(named) + ": " + d.message)))
      << message;
  // Only files that cannot be opened are the system's fault, not the model's.
  const bool unopened = d.message.rfind("cannot be opened", 0) == 0;
  EXPECT_EQ(kind, unopened ? InputErrorKind::file : InputErrorKind::content);
  // The loader writes only its own progress lines; the message is the
  // caller's to print.
  EXPECT_TRUE(std::regex_match(err, std::regex("(num_model_files=[0-9]+\n|\\.*)?"))) << err;
}

// One test is generated for each row, so a new kind of damage needs only a new entry in damages().
INSTANTIATE_TEST_SUITE_P(Loader, DamagedModel, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ostra
