/*
 * Writes small models with writeModelDir into temporary directories and compares the files, byte
 * for byte, with text and records built by the fixture helpers. One test also sends the directory
 * through readModel, so writer and loader are checked against each other as well as against the
 * format. The others look at file modes and at the errors for paths where no directory can be
 * made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "io/error.h"
#include "model/model_store.h"
#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::metaText;
using fixture::readFile;
using fixture::record;
using fixture::TempDir;

StaticModel smallModel() {
  StaticModel m;
  m.D = 4;
  m.K = 3;
  m.label_name_list = {"a", "b", "c"};
  // The outer index is the feature and the pairs are (class, weight), while the files hold one
  // record per class with (feature, weight) pairs. The writer must regroup: class 0 gets {0,
  // -1.25} from feature 0 and {3, 1e-300} from feature 3.
  m.w = FeatureLists(
      std::vector<SparseVec>{{{2, 0.5}, {0, -1.25}}, {}, {{1, 3.0}}, {{0, 1e-300}, {2, -0.0}}});
  return m;
}

TEST(WriteModelDir, OneFileOfRecordsInClassOrderThatTheLoaderReadsBack) {
  TempDir tmp;
  const std::string dir = tmp / "model_dir.w";
  const StaticModel m = smallModel();
  writeModelDir(dir, m);
  EXPECT_EQ(readFile(dir + "/meta"), metaText({"a", "b", "c"}, 4, 1));
  EXPECT_EQ(readFile(dir + "/model.0"), record(0, {{0, -1.25}, {3, 1e-300}}) +
                                            record(1, {{2, 3.0}}) +
                                            record(2, {{0, 0.5}, {3, -0.0}}));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // No temporary file is left; the run record vouches for the others.
  EXPECT_EQ(names, (std::vector<std::string>{"lock", "meta", "model.0", "run"}));

  testing::internal::CaptureStderr();
  const StaticModel back = readModel(dir.c_str(), true);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(back.label_name_list, m.label_name_list);
  ASSERT_EQ(back.D, 4);
  // Records are read in class order, so class 0 now precedes class 2; m.w[0] has them the other
  // way round and would not compare equal.
  EXPECT_EQ(fixture::pairs(back.w[0]), (fixture::List{{0, -1.25}, {2, 0.5}}));
  EXPECT_EQ(fixture::pairs(back.w[2]), fixture::pairs(m.w[2]));
  EXPECT_TRUE(back.w[1].empty());
}

// mkstemp makes private files; a model others are to load gets the usual
// mode under the umask, and the umask itself is left as it was.
TEST(WriteModelDir, FilesGetTheModeOfNewFilesUnderTheUmask) {
  TempDir tmp;
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}}) {
    const mode_t before = umask(mask);
    const std::string dir = tmp / ("model_dir." + std::to_string(mask));
    writeModelDir(dir, smallModel());
    // umask returns the mask it replaces, so this call both restores the old mask and shows that
    // the write left its own in place.
    EXPECT_EQ(umask(before), mask);
    for (const char* name : {"/meta", "/model.0"}) {
      struct stat st;
      ASSERT_EQ(stat((dir + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode) << dir << name;
    }
  }
}

TEST(WriteModelDir, FileErrorsNameThePath) {
  TempDir tmp;
  const std::string file = tmp / "plain";
  fixture::writeFile(file, "x");
  // In turn: a plain file stands at the path, a plain file stands where the parent should be, and
  // the parent refuses new directories.
  for (const std::string& dir : {file, file + "/sub", std::string("/proc/ostra_no_dir")}) {
    try {
      writeModelDir(dir, smallModel());
      ADD_FAILURE() << dir << " was written";
    } catch (const InputError& e) {
      EXPECT_EQ(e.kind, InputErrorKind::file);
      EXPECT_EQ(std::string(e.what()).rfind(dir + ": ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(readFile(file), "x");
}

}  // namespace

}  // namespace ostra
