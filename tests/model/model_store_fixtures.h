// Builds model directories and text models by hand for the loader, export,
// scoring and driver tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_store.h"
#include "model/run_record.h"

namespace ostra {

namespace fixture {

// A fresh directory under the test temp dir, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = ::testing::TempDir() + "ostra_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string int32(int32_t v) {
  std::string b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}

inline std::string float64(double v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}

// A class record through the body codec: class index, then count and pairs.
inline std::string record(int c, const SparseVec& pairs) {
  std::ostringstream out;
  out << int32(c) << pairs;
  return out.str();
}

inline std::string metaText(const std::vector<std::string>& names, int D, int num_files) {
  std::string s = "nr_class " + std::to_string(names.size()) + "\nlabel ";
  for (const auto& n : names) s += n + " ";
  return s + "\nnr_feature " + std::to_string(D) + "\nnum_files " + std::to_string(num_files) +
         "\n";
}

// Writes dir/meta, one model file per entry of files (raw bytes) and the
// closed run record that vouches for them, as a training run leaves it.
inline void writeModelDir(const std::string& dir, const std::vector<std::string>& names, int D,
                          const std::vector<std::string>& files) {
  std::filesystem::create_directories(dir);
  writeFile(dir + "/meta", metaText(names, D, static_cast<int>(files.size())));
  for (size_t f = 0; f < files.size(); ++f)
    writeFile(dir + "/model." + std::to_string(f), files[f]);
  RunRecord record;
  record.run = "0123456789abcdef";
  record.files = static_cast<int>(files.size());
  close_run_record(dir, record);
  write_run_record(dir, record);
}

using List = std::vector<std::pair<int, double>>;

// A loaded list as (class, weight) pairs, for comparing with a List.
inline List pairs(WeightList list) {
  List out;
  for (const auto& [c, v] : list) out.emplace_back(c, v);
  return out;
}

// The predictor programs' small case: classes a, b, c over features 0..3 in
// two model files (b and c with a bias weight, a without), as dir/model_dir.abc,
// and dir/test.txt with four instances, the last one blank. Scores per
// instance: (a:1 c:0.1 b:-0.2), (b:1.3 c:0.1), (c:2.1 a:0.5 b:-0.2),
// (c:0.1 b:-0.2).
inline void writeAbcModelAndTest(const std::string& dir) {
  writeModelDir(
      dir + "/model_dir.abc", {"a", "b", "c"}, 4,
      {record(2, {{0, 0.1}, {3, 2.0}}) + record(0, {{1, 1.0}}), record(1, {{2, 1.5}, {0, -0.2}})});
  writeFile(dir + "/test.txt", "a 1:1\nb 2:1\nc,a 3:1 1:0.5\n\n");
}

}  // namespace fixture

}  // namespace ostra
