// A scratch directory per test and an in-process run of the program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prep/prep.h"

namespace ostra {

namespace prep_test {

struct Outcome {
  int status;
  std::string err;
};

class PrepDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "prep-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  // Names in the directory, to see that no temporary file is left.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // ostraprep with args; a word starting with '@' is a file in the directory.
  Outcome run(std::vector<std::string> args) const {
    std::vector<std::string> words{"ostraprep"};
    for (auto& a : args) words.push_back(a[0] == '@' ? path(a.substr(1)) : a);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    const int status = run_ostraprep(static_cast<int>(words.size()), argv.data());
    return {status, ::testing::internal::GetCapturedStderr()};
  }

  std::string dir_;
};

}  // namespace prep_test

}  // namespace ostra
