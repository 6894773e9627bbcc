/*
 * Builds small sparse models in memory, has writeModel write them as readable text, and checks the
 * file, the error stream and the model read back. model() makes each input from class names and
 * one weight list per feature. exportText() runs a single write with standard error captured,
 * because writeModel reports both its progress dots and its failures there. The small cases
 * compare whole texts, while the larger ones check the number of dots, the replacing of an older
 * file and the round trip through readModel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "model/model_store.h"
#include "tests/model/model_store_fixtures.h"

namespace ostra {

namespace {

using fixture::readFile;
using fixture::TempDir;

// w[j] holds the (class, weight) pairs of feature j, list 0 being the bias, so D is the number of
// lists and K the number of names.
StaticModel model(const std::vector<std::string>& names, std::vector<fixture::List> w) {
  StaticModel m;
  m.K = static_cast<int>(names.size());
  m.D = static_cast<int>(w.size());
  m.label_name_list = names;
  m.index_names();
  m.w = FeatureLists(w);
  return m;
}

// Writes m to a fresh file; returns its content, err gets the error stream.
std::string exportText(const StaticModel& m, std::string& err) {
  TempDir tmp;
  const std::string path = tmp / "readable";
  // gtest allows one capture of standard error at a time, so it is closed again before this helper
  // returns.
  testing::internal::CaptureStderr();
  m.writeModel(path.c_str());
  err = testing::internal::GetCapturedStderr();
  return readFile(path);
}

// Only the bias list is filled up and sorted: {3:0.5, 1:-2} with 4 classes becomes "4 0:0 1:-2 2:0
// 3:0.5", while feature 2 keeps its given order, "2:0.25 0:1". These small models give one dot per
// feature after the bias, so D = 3 gives "..".
TEST(Export, ExactTextForSmallModels) {
  struct Case {
    const char* name;
    StaticModel m;
    std::string text;
    std::string err;
  } cases[] = {
      {"BiasLineDenseInClassOrder",
       model({"a", "b", "c", "d"}, {{{3, 0.5}, {1, -2}}, {}, {{2, 0.25}, {0, 1}}}),
       "nr_class 4\nlabel a b c d \nnr_feature 3\n4 0:0 1:-2 2:0 3:0.5 \n0 \n2 2:0.25 0:1 \n",
       "..\n"},
      {"NoClasses", model({}, {{}}), "nr_class 0\nlabel \nnr_feature 1\n0 \n", "\n"},
      {"OneFeature", model({"x"}, {{{0, 3}}}), "nr_class 1\nlabel x \nnr_feature 1\n1 0:3 \n",
       "\n"},
      {"SixSignificantDigits",
       model({"p", "q", "r"},
             {{}, {{0, 0.000012}, {1, 0.5}, {2, 2.5e8}}, {{1, 1.0 / 3}, {0, -1234567.0}}}),
       "nr_class 3\nlabel p q r \nnr_feature 3\n3 0:0 1:0 2:0 \n"
       "3 0:1.2e-05 1:0.5 2:2.5e+08 \n2 1:0.333333 0:-1.23457e+06 \n",
       "..\n"},
      // Without features there is no list 0; the bias line is left out.
      {"NoFeatures", model({"a"}, {}), "nr_class 1\nlabel a \nnr_feature 0\n", "\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(exportText(c.m, err), c.text) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
  }
}

TEST(Export, AboutOneHundredDotsAndRewriteReplacesTheFile) {
  std::vector<fixture::List> w(201);
  w[200] = {{0, 1.0}};
  const StaticModel m = model({"a"}, w);
  TempDir tmp;
  const std::string path = tmp / "readable";
  fixture::writeFile(path, std::string(100000, 'x'));  // longer than the export
  testing::internal::CaptureStderr();
  m.writeModel(path.c_str());
  const std::string first = readFile(path);
  m.writeModel(path.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(path), first);
  // An x left over would mean that the old content was overwritten in place and not cut off.
  EXPECT_EQ(first.find('x'), std::string::npos);
  // D = 201: a dot after features 2, 4, ..., 200, per call.
  const std::string once = std::string(100, '.') + "\n";
  EXPECT_EQ(err, once + once);
}

TEST(Export, LoadsBackWithSameClassesNamesAndWeightsToSixDigits) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> mag(-8, 8);
  const std::vector<std::string> names = {"alpha", "b", "7", "d-e", "f"};
  std::vector<fixture::List> w(12);
  // Classes run from 4 down to 0, so the comparison by position below also shows that the order
  // within a list survives the file.
  for (int j = 0; j < 12; ++j)
    for (int c = 4; c >= 0; --c)
      if (rng() % 2) w[j].emplace_back(c, std::pow(10.0, mag(rng)) * (rng() % 2 ? 1 : -1));
  const StaticModel m = model(names, w);

  TempDir tmp;
  const std::string path = tmp / "readable";
  testing::internal::CaptureStderr();
  m.writeModel(path.c_str());
  const StaticModel back = readModel(path.c_str(), false);
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(back.K, m.K);
  EXPECT_EQ(back.D, m.D);
  EXPECT_EQ(back.label_name_list, m.label_name_list);
  // Feature 0 comes back dense in class order.
  ASSERT_EQ(back.w[0].size(), 5u);
  std::vector<double> bias(5, 0.0);
  // Classes absent from the sparse list stay 0 here. Their tolerance below is then 0 too, so they
  // must read back as exactly 0.
  for (const auto& [c, v] : m.w[0]) bias[c] = v;
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(back.w[0][c].cls, c);
    EXPECT_NEAR(back.w[0][c].weight, bias[c], 5e-6 * std::fabs(bias[c]));
  }
  for (int j = 1; j < m.D; ++j) {
    ASSERT_EQ(back.w[j].size(), m.w[j].size()) << j;
    for (size_t i = 0; i < m.w[j].size(); ++i) {
      EXPECT_EQ(back.w[j][i].cls, m.w[j][i].cls);
      // Rounding to six significant digits moves a value by at most 5e-6 of its size, the worst
      // case being a leading digit 1.
      EXPECT_NEAR(back.w[j][i].weight, m.w[j][i].weight, 5e-6 * std::fabs(m.w[j][i].weight));
    }
  }
}

// A failed write is reported on the error stream and the call returns normally, so nothing is
// caught here.
TEST(Export, UncreatableFileGivesOneLineAndReturns) {
  TempDir tmp;
  const StaticModel m = model({"a"}, {{{0, 1.0}}});
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {
      {tmp.path, "Is a directory"},
      {tmp.path + "/", "Is a directory"},
      {"", "No such file or directory"},
      {tmp / "missing/readable", "No such file or directory"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    m.writeModel(c.name.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "the readable model could not be written to \"" + c.name + "\": " + c.reason + "\n")
        << c.name;
  }
}

}  // namespace

}  // namespace ostra
