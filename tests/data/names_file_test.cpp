/*
 * Writes small names files to the temporary directory and reads them back as plain, feature and
 * label names, comparing either the names or the refusal. The label reader is the strictest: its
 * names must survive in a prediction line and map back to one index, so white space and repeats
 * are refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/names_file.h"
#include "io/error.h"

namespace ostra {

namespace {

std::string write_file(const std::string& name, const std::string& text) {
  // The process id keeps test processes running at the same time apart. Calls with the same name
  // share one path, and each overwrites the last.
  const std::string path = ::testing::TempDir() + "names_" + std::to_string(getpid()) + name;
  // Binary mode keeps the CR and LF bytes as given. The temporary stream closes at the end of this
  // statement, so the text is on disk before the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NamesFile, LinesAsWritten) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"a\nb c\n\nd", {"a", "b c", "", "d"}},  // a last line without a newline counts
      {"a\r\nb\r\n", {"a", "b"}},              // CR LF ends as LF ones
      {"a\rb\n", {"a\rb"}},                    // a CR inside a line is kept
      {"", {}},
      {"\n", {""}},
  };
  for (const Case& c : cases) {
    const std::string path = write_file("lines", c.text);
    EXPECT_EQ(read_names_file(path, "label names"), c.names) << c.text;
    // Feature names start at index 1, with an empty name holding place 0: lines a and b give "",
    // a, b, and an empty file still gives one entry.
    std::vector<std::string> features = c.names;
    features.insert(features.begin(), "");
    EXPECT_EQ(read_feature_names(path), features) << c.text;
    std::remove(path.c_str());
  }
}

TEST(NamesFile, RefusalsNameTheFile) {
  const std::string missing = ::testing::TempDir() + "names_missing_" + std::to_string(getpid());
  const std::string dir = missing + "_dir";
  // A fatal check, because the second case needs the directory to exist; the path in the first
  // case is never created.
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::pair<std::string, std::string> cases[] = {
      {missing, "feature names file " + missing + ": cannot be opened (No such file or directory)"},
      {dir, "feature names file " + dir + ": is a directory"},
  };
  for (const auto& [path, message] : cases) {
    try {
      read_feature_names(path);
      ADD_FAILURE() << path << " read";
    } catch (const InputError& e) {
      EXPECT_EQ(e.kind, InputErrorKind::file);
      EXPECT_EQ(e.what(), message);
    }
  }
  rmdir(dir.c_str());
}

TEST(NamesFile, LabelNamesAPredictionLineCanCarryAndMapBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb c\n", "line 2: name 'b c' holds a blank, which would end a prediction"},
      {"a\tx\nb\n", "line 1: name 'a\tx' holds a tab, which would end a prediction"},
      {"a\fx\n", "line 1: name 'a\fx' holds a white space, which would end a prediction"},
      {"a\nb\na\n", "line 3: name 'a' is given on line 1 too; each label index needs a name"},
      {"a\n\n\n", "line 3: name '' is given on line 2 too"},
  };
  for (const auto& [text, message] : cases) {
    const std::string path = write_file("labels", text);
    try {
      read_label_names(path);
      ADD_FAILURE() << text << " read";
    } catch (const InputError& e) {
      EXPECT_EQ(e.kind, InputErrorKind::content);
      EXPECT_EQ(std::string(e.what()).rfind("label names file " + path + " " + message, 0), 0u)
          << e.what();
    }
    std::remove(path.c_str());
  }
  // Names with colons (the score follows the last one) and one empty name read.
  const std::string path = write_file("labels", "a:b\n\nc\n");
  EXPECT_EQ(read_label_names(path), (std::vector<std::string>{"a:b", "", "c"}));
  std::remove(path.c_str());
}

}  // namespace

}  // namespace ostra
