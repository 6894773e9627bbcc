// Helpers of the trainer driver tests: a scratch working directory, whole
// files, and a byte-level reader of model files that checks their layout.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ostra {

// Runs each test in a fresh directory under /tmp (the writer composes
// relative paths) and returns to the old one afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ostra_driver_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    old_ = old;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  std::string old_;
};

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

struct Record {
  int32_t label;
  std::vector<std::pair<int32_t, double>> pairs;
};

// Parses a model file byte by byte: int32 class, int32 count, count x
// (int32 feature, float64 weight), packed. Fails the test on a file that
// does not end exactly at a record boundary.
inline std::vector<Record> read_records(const std::string& path) {
  const std::string bytes = slurp(path);
  std::vector<Record> records;
  size_t p = 0;
  while (p < bytes.size()) {
    Record r;
    int32_t count = 0;
    if (bytes.size() - p < 8) {
      ADD_FAILURE() << path << ": truncated record header at byte " << p;
      break;
    }
    std::memcpy(&r.label, bytes.data() + p, 4);
    std::memcpy(&count, bytes.data() + p + 4, 4);
    p += 8;
    if (count < 0 || bytes.size() - p < static_cast<size_t>(count) * 12) {
      ADD_FAILURE() << path << ": bad count " << count << " at byte " << p - 4;
      break;
    }
    for (int32_t i = 0; i < count; ++i, p += 12) {
      int32_t f;
      double w;
      std::memcpy(&f, bytes.data() + p, 4);
      std::memcpy(&w, bytes.data() + p + 4, 8);
      r.pairs.emplace_back(f, w);
    }
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace ostra
