// The shared output file: what the target holds after a commit, after a run
// that ends without one, in the header-last mode, and how failures reach the
// caller's wording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/model/model_store_fixtures.h"
#include "io/output_file.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Longer than the buffer, so that it is written in several parts.
std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < (size_t{3} << 20); ++i) text += std::to_string(i) + " x:0.5\n";
  return text;
}

struct Written {
  const char* name;
  bool header_last;
  std::string body;
  std::string header;
};

class OutputFileWrites : public testing::TestWithParam<Written> {};

// Every way of writing gives the bytes in order; until the commit the
// target keeps what it held and only the temporary file is beside it.
TEST_P(OutputFileWrites, TargetHoldsHeaderThenBodyOnlyAfterCommit) {
  const Written& c = GetParam();
  TempDir tmp;
  const std::string target = tmp / "out.txt";
  writeFile(target, "old\n");
  OutputOptions options;
  options.header_last = c.header_last;
  {
    OutputFile out(target, options);
    const size_t third = c.body.size() / 3;
    out.write(c.body.data(), third);
    char* p = out.reserve(third);
    std::copy(c.body.begin() + third, c.body.begin() + 2 * third, p);
    out.advance(third);
    out.stream() << c.body.substr(2 * third);
    EXPECT_EQ(readFile(target), "old\n");
    EXPECT_EQ(names_in(tmp.path).size(), 2u) << "the target and one temporary file";
    out.commit(c.header);
  }
  EXPECT_EQ(readFile(target), c.header + c.body);
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputFileWrites,
    testing::Values(Written{"Short", false, "a 1:1\nb 2:2\n", ""},
                    Written{"Long", false, long_text(), ""},
                    Written{"ShortHeaderLast", true, "0:1.5 3:1\n", "1 4\n"},
                    Written{"LongHeaderLast", true, long_text(), "123456 300\n"},
                    Written{"EmptyBodyHeaderLast", true, "", "0 7\n"}),
    [](const testing::TestParamInfo<Written>& i) { return std::string(i.param.name); });

TEST(OutputFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
  for (const bool header_last : {false, true}) {
    TempDir tmp;
    const std::string target = tmp / "out.txt";
    writeFile(target, "old\n");
    OutputOptions options;
    options.header_last = header_last;
    {
      OutputFile out(target, options);
      out.write(long_text());
    }
    EXPECT_EQ(readFile(target), "old\n") << header_last;
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"out.txt"}) << header_last;
  }
}

struct Refusal {
  OutputStep step;
  std::string path;
};

void throw_refusal(const OutputFailure& f) { throw Refusal{f.step, f.path}; }

TEST(OutputFile, FailuresReachTheCallersWording) {
  TempDir tmp;
  OutputOptions options;
  options.wording = throw_refusal;
  try {
    OutputFile out(tmp / "no/such/dir/out.txt", options);
    ADD_FAILURE() << "created in a missing directory";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.step, OutputStep::create);
    EXPECT_EQ(r.path, tmp / "no/such/dir/out.txt");
  }
  // A directory of the name is not replaced: the rename refuses it.
  std::filesystem::create_directory(tmp / "dir");
  try {
    OutputFile out(tmp / "dir", options);
    out.write("x\n");
    out.commit();
    ADD_FAILURE() << "a directory was replaced";
  } catch (const Refusal& r) {
    EXPECT_EQ(r.step, OutputStep::rename);
  }
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "dir"));
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"dir"});
}

TEST(OutputFile, DefaultWordingNamesTheFileAndTheReason) {
  TempDir tmp;
  const std::string target = tmp / "no/out.txt";
  try {
    OutputFile out(target);
    ADD_FAILURE() << "created in a missing directory";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot create " + target + ".tmp-XXXXXX: No such file or directory");
  }
}

}  // namespace

}  // namespace ostra
