// The run record: the checksum, the record's round trip, and the loader's
// verdict on directories of unfinished, foreign or altered runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/error.h"
#include "model/model_store.h"
#include "tests/model/model_store_fixtures.h"
#include "model/run_record.h"

namespace ostra {

namespace {

using fixture::record;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeModelDir;

// Feeds bytes to one Checksum in pieces that end at the given offsets, then adds the rest. The
// cuts must ascend and stay within bytes, or the unsigned length cut - from wraps around. With no
// cuts everything goes in as a single piece.
std::uint64_t sum_of(const std::string& bytes, const std::vector<size_t>& cuts) {
  Checksum sum;
  size_t from = 0;
  for (size_t cut : cuts) {
    sum.add(bytes.data() + from, cut - from);
    from = cut;
  }
  sum.add(bytes.data() + from, bytes.size() - from);
  return sum.value();
}

TEST(Checksum, SameBytesAnyCutsOtherBytesOtherSum) {
  const std::string bytes = "the quick brown fox jumps over the lazy dog, twice over";
  const std::uint64_t whole = sum_of(bytes, {});
  // The 55 bytes arrive as pieces of 1, 1, 1, 8, 19 and 25, so pieces shorter and longer than
  // eight bytes start at uneven offsets.
  EXPECT_EQ(sum_of(bytes, {1, 2, 3, 11, 30}), whole);
  EXPECT_EQ(sum_of(bytes, {7, 8, 16, 17, 48}), whole);
  std::string other = bytes;
  // Flips a single bit: the 'j' of "jumps" becomes 'k', and the length stays the same.
  other[20] ^= 1;
  EXPECT_NE(sum_of(other, {}), whole);
  // A tail of zero bytes is not the same file as one without it.
  EXPECT_NE(sum_of(std::string(5, '\0'), {}), sum_of(std::string(6, '\0'), {}));
  EXPECT_NE(sum_of("", {}), sum_of(std::string(8, '\0'), {}));
}

TEST(RunRecord, WrittenAndReadBack) {
  TempDir tmp;
  const std::string dir = tmp / "model_dir.m";
  writeModelDir(dir, {"a", "b"}, 3, {record(0, {{1, 0.5}}), record(1, {})});
  RunRecord written;
  written.run = "00000000000000ff";
  // The second value contains blanks, so the round trip also shows that a value is not cut at its
  // first blank.
  written.training = {{"lambda", "0.1"}, {"data", "2 3 2 0123456789abcdef"}};
  written.files = 2;
  write_run_record(dir, written);
  RunRecord back;
  ASSERT_TRUE(read_run_record(dir, back));
  EXPECT_EQ(back.run, written.run);
  EXPECT_EQ(back.training, written.training);
  EXPECT_EQ(back.files, 2);
  EXPECT_FALSE(back.closed);

  // The sums end up in written, which the checksum comparison below relies on. The record is then
  // written again, so that the next read finds it closed.
  close_run_record(dir, written);
  write_run_record(dir, written);
  ASSERT_TRUE(read_run_record(dir, back));
  ASSERT_TRUE(back.closed);
  ASSERT_EQ(back.sums.size(), 3u);
  EXPECT_EQ(back.sums[1].name, "model.0");
  // A record is 8 bytes of class and count plus 12 for each pair: 8 + 12 = 20 for the one pair of
  // class 0.
  EXPECT_EQ(back.sums[1].size, 20);
  EXPECT_EQ(back.sums[1].checksum, written.sums[1].checksum);
  EXPECT_FALSE(read_run_record(tmp / "nowhere", back));
}

// Each case alters a directory that a run closed, then loads it.
TEST(RunRecord, LoaderTakesOnlyAWholeDirectoryOfOneRun) {
  struct Case {
    const char* name;
    void (*alter)(const std::string& dir);
    const char* message;  // "" : loads
  } cases[] = {
      {"untouched", [](const std::string&) {}, ""},
      {"open record of a training run",
       [](const std::string& dir) {
         RunRecord r;
         read_run_record(dir, r);
         // Starting from the record on disk keeps its run name. Only the closed flag and the
         // training settings change, and whether training is empty decides which advice the
         // message gives.
         r.closed = false;
         r.training = {{"lambda", "0.1"}};
         write_run_record(dir, r);
       },
       "has not finished writing this model (interrupted? continue it with ostrafit -r)"},
      // A save (ostramodel prune, Python) records no training: -r cannot
      // resume it, so the message does not point there.
      {"open record of a save",
       [](const std::string& dir) {
         RunRecord r;
         read_run_record(dir, r);
         r.closed = false;
         r.training.clear();
         write_run_record(dir, r);
       },
       "was not finished (interrupted? save or prune it again)"},
      {"another meta, same sizes",
       [](const std::string& dir) {
         // Swapping the names keeps the byte count, so the size cannot give the change away; the
         // content has to be compared.
         writeFile(dir + "/meta", fixture::metaText({"b", "a"}, 3, 2));
       },
       "meta: is not the file training run"},
      {"a weight changed",
       [](const std::string& dir) {
         writeFile(dir + "/model.0", record(0, {{1, 0.25}}));
       },
       "model.0: is not the file training run 0123456789abcdef wrote (same size, other content)"},
      {"a file replaced",
       [](const std::string& dir) {
         writeFile(dir + "/model.1", record(1, {{2, 1.0}}));
       },
       "model.1: is not the file training run 0123456789abcdef wrote (20 bytes where it wrote 8)"},
      {"one file fewer announced",
       [](const std::string& dir) {
         // Meta and model.0 agree with each other and hold both classes, so the directory would
         // pass as complete on its own. Only the file count in the run record, still 2,
         // contradicts it.
         writeFile(dir + "/meta", fixture::metaText({"a", "b"}, 3, 1));
         writeFile(dir + "/model.0", record(0, {{1, 0.5}}) + record(1, {}));
       },
       "meta announces 1 model files, training run"},
      {"damaged record",
       [](const std::string& dir) {
         // The third line has a word where the count belongs, hence the "run:3" in the expected
         // message.
         writeFile(dir + "/run", "ostra_run_record 1\nrun x\nfiles two\n");
       },
       "run:3: damaged run record"},
      {"cut record",
       [](const std::string& dir) { writeFile(dir + "/run", "ostra_run_record 1\nrun x\n"); },
       "the record ends before the file count"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string dir = tmp / "model_dir.m";
    writeModelDir(dir, {"a", "b"}, 3, {record(0, {{1, 0.5}}), record(1, {})});
    c.alter(dir);
    // The capture must be ended on the failing path too, which is why InputError is caught before
    // the text is fetched; gtest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    std::string message;
    try {
      readModel(dir.c_str(), true);
    } catch (const InputError& e) {
      message = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // An untouched directory must load without even a warning, since a warning alone would not
    // throw.
    if (*c.message == '\0') {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_EQ(err.find("warning"), std::string::npos) << c.name << ": " << err;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
      // rfind with position 0 matches only at the start, so the message has to begin with the
      // directory.
      EXPECT_EQ(message.rfind(dir, 0), 0u) << c.name << ": " << message;
    }
  }
}

}  // namespace

}  // namespace ostra
