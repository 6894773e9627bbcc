// The model directory writer: meta file and record bytes, directory
// creation, and every fault that must end the run with a message.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/train/driver_fixtures.h"
#include "model/model_dir_lock.h"
#include "model/model_store.h"
#include "data/problem.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

class WriterTest : public ScratchDir {
 protected:
  // Hands the model name to each writer. Its model_name is a bare pointer, so a name built at run
  // time must stay alive for as long as this Param is used.
  Param param;
};

// One meta file to produce. The label line keeps the order of names, D becomes nr_feature, and
// nodes times threads becomes num_files: 2 nodes with 2 threads give 4.
struct MetaCase {
  std::vector<std::string> names;
  int D, nodes, threads;
  const char* expected;
};

// The comparison is byte for byte, so it also fixes the blank after each label. With no labels the
// line is still written, as the word and one blank.
TEST_F(WriterTest, MetaFileIsExactlyFourLines) {
  const MetaCase cases[] = {
      {{"a", "b", "c"}, 18, 2, 2, "nr_class 3\nlabel a b c \nnr_feature 18\nnum_files 4\n"},
      {{}, 0, 1, 1, "nr_class 0\nlabel \nnr_feature 0\nnum_files 1\n"},
      {{"7", "x_y"}, 1, 3, 1, "nr_class 2\nlabel 7 x_y \nnr_feature 1\nnum_files 3\n"},
  };
  // The class names and counts travel through static fields of Problem, not through the writer's
  // arguments, so each case sets them before writeMeta runs.
  for (const MetaCase& c : cases) {
    Problem::label_name_list = c.names;
    Problem::K = static_cast<int>(c.names.size());
    Problem::D = c.D;
    param.model_name = "m";
    // A longer earlier meta file must not leave a tail behind.
    ASSERT_EQ(make_directories("model_dir.m"), 0);
    spit("model_dir.m/meta", std::string(500, 'x'));
    ThreadModelWriter meta(c.nodes, c.threads, param);
    EXPECT_STREQ(meta.file_name.data(), "model_dir.m/meta");
    // The constructor without worker and thread numbers composes the meta path but opens nothing;
    // the file is written by writeMeta alone.
    EXPECT_FALSE(meta.stream);
    meta.writeMeta();
    EXPECT_EQ(slurp("model_dir.m/meta"), c.expected);
  }
}

TEST_F(WriterTest, RecordsAreBytePackedAndReadBack) {
  param.model_name = "m";
  // The file number is 1 * 2 + 1 = 3, the last of the four files that two workers with two threads
  // share.
  ThreadModelWriter writer(2, 2, param, 1, 1);  // worker 1, thread 1 of 2
  EXPECT_STREQ(writer.dir_name.data(), "model_dir.m");
  EXPECT_STREQ(writer.file_name.data(), "model_dir.m/model.3");
  ASSERT_TRUE(exists("model_dir.m/model.3"));
  EXPECT_EQ(slurp("model_dir.m/model.3"), "");  // exists, empty, at once

  // The indices are out of order on purpose: the writer must neither sort nor drop pairs. The
  // value 1e-300 would become zero if it passed through a float.
  const SparseVec many = {{5, -1.25}, {0, 3.0}, {17, 1e-300}};
  writer.appendRecord(7, {{3, 0.5}});
  writer.appendRecord(2, {});
  writer.appendRecord(9, many);
  // Records may still be in the stream's buffer, so the file can be compared only after close.
  writer.close();
  EXPECT_FALSE(writer.stream);

  const std::string bytes = slurp("model_dir.m/model.3");
  // A record is a 4-byte label, a 4-byte pair count and 12 bytes per pair (a 4-byte index and an
  // 8-byte double). One pair takes 8 + 12 = 20 bytes, the empty record 8, and three pairs 8 + 36 =
  // 44. Padding between index and value would make the file longer.
  ASSERT_EQ(bytes.size(), 20u + 8u + 8u + 3u * 12u);
  // Little-endian fields of the first record: label 7, count 1, index 3, then 0.5 as the double
  // 0x3FE0000000000000, whose two nonzero bytes come last.
  const unsigned char example[20] = {0x07, 0, 0, 0, 0x01, 0, 0, 0, 0x03, 0,
                                     0,    0, 0, 0, 0,    0, 0, 0, 0xE0, 0x3F};
  EXPECT_EQ(bytes.substr(0, 20), std::string(reinterpret_cast<const char*>(example), 20));
  // The length is passed explicitly because the bytes contain zeros, at the first of which a plain
  // C string would end.
  EXPECT_EQ(bytes.substr(20, 8), std::string("\x02\0\0\0\0\0\0\0", 8));

  // Reading mirrors the layout: the label is read raw, then the extraction operator takes the
  // count and its pairs.
  std::ifstream in("model_dir.m/model.3", std::ios::binary);
  int32_t label = 0;
  SparseVec v;
  in.read(reinterpret_cast<char*>(&label), 4);
  in >> v;
  EXPECT_EQ(label, 7);
  EXPECT_EQ(v, (SparseVec{{3, 0.5}}));
  in.read(reinterpret_cast<char*>(&label), 4);
  in >> v;
  EXPECT_EQ(label, 2);
  // v still held the pair of the first record, so this also shows that extraction replaces the old
  // contents instead of appending to them.
  EXPECT_TRUE(v.empty());
  in.read(reinterpret_cast<char*>(&label), 4);
  in >> v;
  EXPECT_EQ(label, 9);
  EXPECT_EQ(v, many);  // same pairs, same order, exact values
  // The stream is still good because the three reads asked for exactly the bytes present; one byte
  // too few would have set the fail state.
  EXPECT_TRUE(in.good());
}

// Numbers must be unique over all processes, since they share one directory. Three workers with
// two threads fill 0 to 5 without gaps: worker 2, thread 1 gets 2 * 2 + 1 = 5.
TEST_F(WriterTest, FileNumberIsWorkerTimesThreadsPlusThread) {
  param.model_name = "m";
  for (int w = 0; w < 3; ++w)
    for (int t = 0; t < 2; ++t) {
      ThreadModelWriter writer(3, 2, param, w, t);
      EXPECT_EQ(writer.file_name.data(), "model_dir.m/model." + std::to_string(w * 2 + t));
      writer.close();
    }
}

// Opening truncates the writer's own file even when no record follows. Files with higher numbers
// stay, so a directory can hold more model files than the latest run wrote.
TEST_F(WriterTest, ReopeningEmptiesOnlyItsOwnFile) {
  param.model_name = "m";
  ASSERT_EQ(make_directories("model_dir.m"), 0);
  spit("model_dir.m/model.0", "old records");
  spit("model_dir.m/model.5", "left from a larger run");
  ThreadModelWriter writer(1, 1, param, 0, 0);
  writer.close();
  EXPECT_EQ(slurp("model_dir.m/model.0"), "");
  EXPECT_EQ(slurp("model_dir.m/model.5"), "left from a larger run");
}

TEST_F(WriterTest, CreatesMissingParents) {
  // The names cover nesting, a trailing slash and a doubled slash. The prefix is joined as plain
  // text, so "../up" becomes "model_dir.../up": a directory called "model_dir..." with "up"
  // inside, not a step to the parent.
  for (const char* name : {"runs/a", "runs/b/c/d", "trail/", "x//y", "../up"}) {
    param.model_name = name;
    ThreadModelWriter writer(1, 1, param, 0, 0);
    writer.close();
    EXPECT_TRUE(exists(std::string("model_dir.") + name + "/model.0")) << name;
  }
  EXPECT_EQ(make_directories("runs"), 0) << "an existing directory is fine";
}

TEST_F(WriterTest, ConcurrentCreationOfOneDeepDirectory) {
  // Every writer of every process creates the directory itself; all of them
  // must succeed whoever wins the race for each component.
  for (int round = 0; round < 20; ++round) {
    // The threads of a round share this Param read-only. The name it points to lives until the end
    // of the round, after the joins.
    Param local;
    const std::string name = "race" + std::to_string(round) + "/p/q/r";
    local.model_name = name.c_str();
    std::vector<std::thread> threads;
    // All eight slots exist before the threads start, and each thread assigns only its own, so the
    // vector needs no lock.
    std::vector<std::unique_ptr<ThreadModelWriter>> writers(8);
    for (int t = 0; t < 8; ++t)
      threads.emplace_back(
          [&, t] { writers[t] = std::make_unique<ThreadModelWriter>(1, 8, local, 0, t); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
      writers[t]->close();
      EXPECT_TRUE(exists("model_dir." + name + "/model." + std::to_string(t)));
    }
  }
}

TEST_F(WriterTest, PathLimitAgreesWithComposition) {
  // "model_dir." (10) + name + "/model.9" (8) = 999 characters at most.
  // Components stay below the file system's limit on one name.
  auto name_of = [](size_t length) {
    // Every hundredth character is a slash, which keeps components at 99 characters, or 109 for
    // the first one with its prefix.
    std::string name;
    while (name.size() < length) name += name.size() % 100 == 99 ? '/' : 'n';
    return name;
  };
  const std::string fits = name_of(981);
  const std::string too_long = name_of(982);
  // The second argument is a number of files, so 10 means that "/model.9" is the longest ending.
  // With 11 files "/model.10" adds a character and the same name no longer fits.
  EXPECT_TRUE(model_paths_fit(fits.c_str(), 10));
  EXPECT_FALSE(model_paths_fit(fits.c_str(), 11));  // "/model.10"
  EXPECT_FALSE(model_paths_fit(too_long.c_str(), 10));
  EXPECT_TRUE(model_paths_fit("m", 0));
  {
    param.model_name = fits.c_str();
    // Thread 9 of 10 gets the path of exactly 999 characters, so the writer must accept what
    // model_paths_fit accepted.
    ThreadModelWriter writer(1, 10, param, 0, 9);
    writer.close();
    EXPECT_EQ(std::string(writer.file_name.data()).size(), 999u);
  }
  param.model_name = too_long.c_str();
  // The writer ends the process by itself on a path that is too long, so the call runs in a child
  // process.
  EXPECT_EXIT(ThreadModelWriter(1, 10, param, 0, 9), ::testing::ExitedWithCode(1),
              "too long \\(at most 999\\)");
}

TEST_F(WriterTest, FaultsNameThePathAndTheReason) {
  ASSERT_EQ(make_directories("model_dir.io"), 0);
  // Opening /dev/full succeeds and writing to it fails for lack of space, so the links separate
  // write faults from the open fault that this directory causes.
  ASSERT_EQ(make_directories("model_dir.io/model.0"), 0);  // a directory
  ASSERT_EQ(symlink("/dev/full", "model_dir.io/model.1"), 0);
  ASSERT_EQ(symlink("/dev/full", "model_dir.io/meta"), 0);
  spit("model_dir.plain", "a regular file");

  param.model_name = "plain/sub";
  EXPECT_EXIT(ThreadModelWriter(1, 1, param, 0, 0), ::testing::ExitedWithCode(1),
              "cannot create model directory model_dir.plain/sub: Not a directory");
  // Here the file stands at the last component, not at a parent, and the meta form of the
  // constructor must report it too.
  param.model_name = "plain";
  EXPECT_EXIT(ThreadModelWriter(1, 1, param), ::testing::ExitedWithCode(1),
              "cannot create model directory model_dir.plain: Not a directory");

  param.model_name = "io";
  EXPECT_EXIT(ThreadModelWriter(1, 2, param, 0, 0), ::testing::ExitedWithCode(1),
              "cannot open model file model_dir.io/model.0 for writing: Is a directory");
  EXPECT_EXIT(
      {
        ThreadModelWriter writer(1, 2, param, 0, 1);
        // Small records sit in the stream's buffer: the fault shows at close.
        writer.appendRecord(0, {{1, 1.0}});
        writer.close();
      },
      ::testing::ExitedWithCode(1),
      "cannot write model file model_dir.io/model.1: No space left on device");
  // 100000 pairs make about 1.2 MB, far more than a stream buffers, so appendRecord has to report
  // the fault itself without waiting for close.
  EXPECT_EXIT(
      {
        ThreadModelWriter writer(1, 2, param, 0, 1);
        const SparseVec big(100000, {1, 1.0});
        writer.appendRecord(0, big);
      },
      ::testing::ExitedWithCode(1),
      "cannot write model file model_dir.io/model.1: No space left on device");
  Problem::label_name_list = {"a"};
  Problem::K = 1;
  Problem::D = 2;
  EXPECT_EXIT(
      {
        ThreadModelWriter meta(1, 2, param);
        meta.writeMeta();
      },
      ::testing::ExitedWithCode(1),
      "cannot write meta file model_dir.io/meta: No space left on device");
}

// A full disk under several threads: every one of them fails at the same
// moment, and exactly one reports and ends the process.
TEST_F(WriterTest, ThreadsFailingAtOnceGiveOneReport) {
  constexpr int kThreads = 8;
  ASSERT_EQ(make_directories("model_dir.full"), 0);
  for (int t = 0; t < kThreads; ++t)
    ASSERT_EQ(symlink("/dev/full", ("model_dir.full/model." + std::to_string(t)).c_str()), 0);
  param.model_name = "full";
  EXPECT_EXIT(
      {
        std::vector<std::unique_ptr<ThreadModelWriter>> writers;
        for (int t = 0; t < kThreads; ++t) {
          // Opening and appending happen on one thread. Each small record stays buffered, which
          // leaves the failing write to close.
          writers.push_back(std::make_unique<ThreadModelWriter>(1, kThreads, param, 0, t));
          writers.back()->appendRecord(t, {{1, 1.0}});
        }
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
          threads.emplace_back([&, t] {
            // A spinning barrier: no thread closes its writer until all eight have arrived, so the
            // faults fall close together. A second report would break the anchored pattern below.
            ++ready;
            while (ready < kThreads) {
            }
            writers[t]->close();
          });
        for (auto& thread : threads) thread.join();
      },
      ::testing::ExitedWithCode(1),
      "^cannot write model file model_dir.full/model.[0-7]: No space left on device\n$");
}

TEST_F(WriterTest, ModelDirectoryLockIsExclusiveAndEndsWithTheProcess) {
  // A process that takes the lock and ends leaves it free.
  EXPECT_EXIT(std::exit(lock_model_directory("locked").empty() ? 3 : 4),
              ::testing::ExitedWithCode(3), "");
  // The lock outlives the call and belongs to the process, so a second request is refused even
  // from the same process.
  EXPECT_EQ(lock_model_directory("locked"), "");
  EXPECT_EQ(lock_model_directory("locked"),
            "model directory model_dir.locked is in use: another training run holds the lock "
            "on model_dir.locked/lock");
  // A model being saved (a prune, a save from Python) is named as such, and
  // a training run that ended gives the next writer the plain wording.
  ASSERT_EQ(make_directories("model_dir.saving"), 0);
  {
    // The lock is released when this object leaves its block, which the child process below relies
    // on to get it.
    ModelDirLock saving;
    ASSERT_EQ(saving.take("model_dir.saving", ModelDirLock::Holder::model_writer), "");
    EXPECT_EQ(lock_model_directory("saving"),
              "model directory model_dir.saving is in use: a model being saved into it "
              "(ostramodel prune, or a save from Python) holds the lock on model_dir.saving/lock");
  }
  EXPECT_EXIT(std::exit(lock_model_directory("saving").empty() ? 3 : 4),
              ::testing::ExitedWithCode(3), "");
  ModelDirLock again;
  // Succeeds only because both the scoped lock and the child's lock are gone.
  ASSERT_EQ(again.take("model_dir.saving", ModelDirLock::Holder::model_writer), "");
  spit("model_dir.file", "a regular file");
  EXPECT_EQ(lock_model_directory("file"),
            "cannot create model directory model_dir.file: Not a directory");
}

}  // namespace

}  // namespace ostra
