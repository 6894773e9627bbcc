// What a run does with its model directory before the first class: a fresh
// run disowns every earlier model file before its record claims the
// directory, a resumed run keeps only records it can prove are this
// training's, and the meta file is replaced whole.
#include <string>
#include <vector>

#include "data/problem.h"
#include "model/model_store.h"
#include "model/run_record.h"
#include "tests/train/driver_fixtures.h"
#include "train/run_directory.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

class RunDirectoryTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    Problem::label_name_list = {"a", "b"};
    Problem::label_index_map = {{"a", 0}, {"b", 1}};
    Problem::K = 2;
    Problem::D = 3;
    for (int i = 0; i < 2; ++i) {
      train.data.push_back(std::make_unique<SparseVec>(SparseVec{{0, 1.0}, {i + 1, 0.5}}));
      train.labels.push_back({i});
    }
    train.N = 2;
    param.model_name = "m";
    param.seed = 7;
  }

  // A finished two-file run of this training: class k in model.k.
  void finish_run() {
    ASSERT_EQ(make_directories("model_dir.m"), 0);
    RunPlan plan;
    ASSERT_EQ(prepare_run(param, train, row_figures(train), 2, plan), "");
    for (int k = 0; k < 2; ++k) {
      ThreadModelWriter writer(1, 2, param, 0, k);
      writer.appendRecord(k, {{0, 0.25 + k}, {k + 1, -1.5}});
      writer.close();
    }
    std::vector<std::uint64_t> sums(4, 0);
    sum_model_files(param, 0, 2, sums);
    close_run(plan, sums);
  }

  Problem train;
  Param param;
};

TEST_F(RunDirectoryTest, FreshRunEmptiesItsModelFilesBeforeItsRecord) {
  ASSERT_EQ(make_directories("model_dir.m"), 0);
  for (const char* name : {"model.0", "model.1", "model.2"})
    spit(std::string("model_dir.m/") + name, "another training's records");
  RunPlan plan;
  ASSERT_EQ(prepare_run(param, train, row_figures(train), 2, plan), "");
  // The record says the directory is this training's; nothing an earlier
  // run wrote is left for a resumed run to take as this run's.
  RunRecord record;
  ASSERT_TRUE(read_run_record("model_dir.m", record));
  EXPECT_FALSE(record.closed);
  EXPECT_EQ(record.files, 2);
  EXPECT_EQ(slurp("model_dir.m/model.0"), "");
  EXPECT_EQ(slurp("model_dir.m/model.1"), "");
  // Beyond this run's files: not in its record, so left as they are.
  EXPECT_EQ(slurp("model_dir.m/model.2"), "another training's records");
}

TEST_F(RunDirectoryTest, ResumeRetrainsTheClassesOfAFileThatFailsTheClosedRecord) {
  finish_run();
  param.resume = true;
  RunPlan whole;
  ASSERT_EQ(prepare_run(param, train, row_figures(train), 2, whole), "");
  EXPECT_EQ(whole.kept, (std::vector<char>{1, 1}));
  EXPECT_TRUE(whole.damaged_files.empty());

  param.resume = false;
  finish_run();
  param.resume = true;
  // A changed weight keeps the record's layout, so only the checksum tells.
  std::string bytes = slurp("model_dir.m/model.1");
  bytes[bytes.size() - 1] ^= 0x01;
  spit("model_dir.m/model.1", bytes);
  RunPlan plan;
  ASSERT_EQ(prepare_run(param, train, row_figures(train), 2, plan), "");
  EXPECT_EQ(plan.kept, (std::vector<char>{1, 0}));
  EXPECT_EQ(plan.kept_classes, 1);
  EXPECT_EQ(plan.damaged_files, (std::vector<std::string>{"model.1"}));
}

TEST_F(RunDirectoryTest, MetaFileIsReplacedNotRewrittenInPlace) {
  ASSERT_EQ(make_directories("model_dir.m"), 0);
  spit("model_dir.m/meta", "the old meta file\n");
  // A second name for the old file: written in place it would change too.
  ASSERT_EQ(link("model_dir.m/meta", "old_meta"), 0);
  ThreadModelWriter meta(1, 2, param);
  meta.writeMeta();
  EXPECT_EQ(slurp("old_meta"), "the old meta file\n");
  EXPECT_EQ(slurp("model_dir.m/meta"), "nr_class 2\nlabel a b \nnr_feature 3\nnum_files 2\n");
}

TEST_F(RunDirectoryTest, RecordSaysWhetherTheRowsAreOfUnitLengthAndResumeDoesNotCompareIt) {
  const auto rows_of = [](const std::vector<std::pair<std::string, std::string>>& training) {
    std::string rows = "(none)";
    for (const auto& [key, value] : training)
      if (key == "rows") rows = value;
    return rows;
  };
  EXPECT_EQ(rows_of(training_identity(param, train, row_figures(train))), "any");
  Problem unit;
  unit.data.push_back(std::make_unique<SparseVec>(SparseVec{{0, 1.0}, {1, 0.6}, {2, 0.8}}));
  unit.data.push_back(std::make_unique<SparseVec>(SparseVec{{0, 1.0}}));
  unit.labels = {{0}, {1}};
  unit.N = 2;
  EXPECT_EQ(rows_of(training_identity(param, unit, row_figures(unit))), "unit-length");

  // A directory whose record was written before the rows were recorded
  // resumes, and its new record says what they are.
  finish_run();
  RunRecord old;
  ASSERT_TRUE(read_run_record("model_dir.m", old));
  std::vector<std::pair<std::string, std::string>> without;
  for (const auto& entry : old.training)
    if (entry.first != "rows") without.push_back(entry);
  ASSERT_LT(without.size(), old.training.size());
  old.training = without;
  write_run_record("model_dir.m", old);
  param.resume = true;
  RunPlan plan;
  ASSERT_EQ(prepare_run(param, train, row_figures(train), 2, plan), "");
  EXPECT_EQ(plan.kept, (std::vector<char>{1, 1}));
  RunRecord now;
  ASSERT_TRUE(read_run_record("model_dir.m", now));
  EXPECT_EQ(rows_of(now.training), "any");
}

}  // namespace

}  // namespace ostra
