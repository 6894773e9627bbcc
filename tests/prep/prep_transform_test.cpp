#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "input/transform.h"
#include "tests/prep/prep_fixture.h"
#include "data/problem.h"

namespace ostra {

namespace prep_test {
namespace {

using PrepTransform = PrepDir;

// Five instances; feature 3 of c is an explicit zero (no document count),
// d writes feature 4 twice (one document, value 3 in the norm), e is empty.
const char* const kFixture =
    "a 1:1 2:2\n"
    "b 2:1 3:4\n"
    "c 3:0 1:3\n"
    "d 4:1 2:0.5 4:2\n"
    "e\n";

std::vector<SparseVec> rows_of(const std::string& path) {
  Problem p;
  ClassDictionary classes;
  readData(path.c_str(), p, classes, false);
  std::vector<SparseVec> rows;
  for (const auto& row : p.data) rows.push_back(*row);
  return rows;
}

void expect_rows(const std::vector<SparseVec>& got, const std::vector<SparseVec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (size_t k = 0; k < got[i].size(); ++k) {
      EXPECT_EQ(got[i][k].first, want[i][k].first) << "row " << i;
      EXPECT_DOUBLE_EQ(got[i][k].second, want[i][k].second) << "row " << i << " entry " << k;
    }
  }
}

TEST_F(PrepTransform, ValuesComputedByHand) {
  // N = 5; df: 1 -> 2 (a, c), 2 -> 3 (a, b, d), 3 -> 1 (b), 4 -> 1 (d).
  const double i1 = std::log(6.0 / 3.0) + 1, i2 = std::log(6.0 / 4.0) + 1,
               i3 = std::log(6.0 / 2.0) + 1, i4 = i3;
  const double na = std::hypot(i1, 2 * i2), nb = std::hypot(i2, 4 * i3),
               nd = std::hypot(3 * i4, 0.5 * i2);
  struct Case {
    std::vector<std::string> steps;
    std::vector<SparseVec> rows;
  } cases[] = {
      {{"--tfidf"},
       {{{1, i1}, {2, 2 * i2}},
        {{2, i2}, {3, 4 * i3}},
        {{3, 0}, {1, 3 * i1}},
        {{4, i4}, {2, 0.5 * i2}, {4, 2 * i4}},
        {}}},
      {{"--l2"},
       {{{1, 1 / std::sqrt(5.0)}, {2, 2 / std::sqrt(5.0)}},
        {{2, 1 / std::sqrt(17.0)}, {3, 4 / std::sqrt(17.0)}},
        {{3, 0}, {1, 1}},
        {{4, 1 / std::sqrt(9.25)}, {2, 0.5 / std::sqrt(9.25)}, {4, 2 / std::sqrt(9.25)}},
        {}}},
      {{"--tfidf", "--l2"},
       {{{1, i1 / na}, {2, 2 * i2 / na}},
        {{2, i2 / nb}, {3, 4 * i3 / nb}},
        {{3, 0}, {1, 1}},
        {{4, i4 / nd}, {2, 0.5 * i2 / nd}, {4, 2 * i4 / nd}},
        {}}},
  };
  write("train", kFixture);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.back());
    std::vector<std::string> args = c.steps;
    args.insert(args.end(), {"@train", "@out"});
    ASSERT_EQ(run(args).status, 0);
    expect_rows(rows_of(path("out")), c.rows);
  }
}

TEST_F(PrepTransform, SavedTransformFile) {
  write("train", kFixture);
  ASSERT_EQ(run({"--tfidf", "--l2", "--save", "@prep", "@train", "@out"}).status, 0);
  EXPECT_EQ(read("prep"),
            "ostraprep transform 2\nsteps tfidf l2\nN 5\nfeatures 5\ndf 1 2\ndf 2 3\ndf 3 1\n"
            "df 4 1\nend 4\n");
  ASSERT_EQ(run({"--l2", "--save", "@prep", "@train", "@out"}).status, 0);
  EXPECT_EQ(read("prep"), "ostraprep transform 2\nsteps l2\nN 5\nfeatures 5\nend 0\n");
  // A cut at any byte but after the last line end is refused.
  const std::string whole = read("prep");
  for (size_t cut = 0; cut + 1 < whole.size(); ++cut) {
    write("cut", whole.substr(0, cut));
    EXPECT_EQ(run({"--apply", "@cut", "@train", "@cut_out"}).status, 1) << cut;
  }
}

// Features at or past the fitted file's largest index + 1 are dropped with
// one warning line: their idf would be the largest of all and they would
// take most of a row's norm. A transform of version 1 does not know the
// fitted file's width and keeps them.
TEST_F(PrepTransform, FeaturesBeyondTheFittedFileAreDropped) {
  write("train", kFixture);
  write("test", "z 9:2 1:1 5:1\ny 1:1\n");
  ASSERT_EQ(run({"--tfidf", "--l2", "--save", "@prep", "@train", "@fitted"}).status, 0);
  const Outcome o = run({"--apply", "@prep", "@test", "@applied"});
  ASSERT_EQ(o.status, 0);
  expect_rows(rows_of(path("applied")), {{{1, 1.0}}, {{1, 1.0}}});
  EXPECT_NE(o.err.find("2 feature values at indices of 5 or more, beyond the file the "
                       "transform was fitted on, were dropped"),
            std::string::npos)
      << o.err;
  write("old", "ostraprep transform 1\nsteps l2\nN 5\n");
  ASSERT_EQ(run({"--apply", "@old", "@test", "@applied"}).status, 0);
  EXPECT_EQ(rows_of(path("applied"))[0].size(), 3u);
}

// Fitting then applying to the same file gives exactly the fitted output.
TEST_F(PrepTransform, ApplyReproducesTheFit) {
  write("train", kFixture);
  write("test", "z 9:2 1:1\n");
  for (std::vector<std::string> steps :
       {std::vector<std::string>{"--tfidf"}, {"--l2"}, {"--tfidf", "--l2"}, {}}) {
    std::vector<std::string> fit = steps;
    fit.insert(fit.end(), {"--save", "@prep", "@train", "@fitted"});
    ASSERT_EQ(run(fit).status, 0);
    ASSERT_EQ(run({"--apply", "@prep", "@train", "@applied"}).status, 0);
    EXPECT_EQ(read("applied"), read("fitted"));
  }
  // Feature 9 lies beyond the fitted file: dropped (see below).
  ASSERT_EQ(run({"--tfidf", "--save", "@prep", "@train", "@fitted"}).status, 0);
  ASSERT_EQ(run({"--apply", "@prep", "@test", "@applied"}).status, 0);
  expect_rows(rows_of(path("applied")), {{{1, std::log(2.0) + 1}}});
}

// A transform whose largest index lies far beyond what its lines fill is
// held as pairs: it applies as a table by index would.
TEST_F(PrepTransform, FarIndexAppliesAsTheTable) {
  const std::string head = "ostraprep transform 1\nsteps tfidf\nN 5\ndf 1 2\ndf 4 1\n";
  write("near", head);
  write("far", head + "df 2000000000 3\n");
  write("test", "z 4:1 2:1 1:2 2000000000:1 1999999999:1\n");
  const double i1 = std::log(6.0 / 3.0) + 1, unseen = std::log(6.0) + 1,
               i4 = std::log(6.0 / 2.0) + 1, far = std::log(6.0 / 4.0) + 1;
  ASSERT_EQ(run({"--apply", "@near", "@test", "@near_out"}).status, 0);
  ASSERT_EQ(run({"--apply", "@far", "@test", "@far_out"}).status, 0);
  expect_rows(rows_of(path("near_out")),
              {{{4, i4}, {2, unseen}, {1, 2 * i1}, {2000000000, unseen}, {1999999999, unseen}}});
  expect_rows(rows_of(path("far_out")),
              {{{4, i4}, {2, unseen}, {1, 2 * i1}, {2000000000, far}, {1999999999, unseen}}});
}

// Row normalisation: the plain sum of squares is the reference twin on
// ordinary rows (bit for bit); rows whose sum overflows or underflows are
// scaled by their largest value first.
TEST(PrepL2, PlainSumOnOrdinaryRowsScaledOnHugeAndTiny) {
  Transform t;
  t.l2 = true;
  RowScratch scratch;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> exponent(-150, 150), sign(-1, 1);
  for (int r = 0; r < 2000; ++r) {
    SparseVec row;
    const int n = 1 + r % 9;
    for (int k = 0; k < n; ++k)
      row.emplace_back(k + 1, sign(rng) * std::pow(10.0, exponent(rng) / (1 + r % 3)));
    double squares = 0;
    for (const auto& e : row) squares += e.second * e.second;
    SparseVec want = row;
    for (auto& e : want) e.second /= std::sqrt(squares);
    apply_transform(t, row, scratch);
    for (size_t k = 0; k < row.size(); ++k)
      ASSERT_EQ(row[k].second, want[k].second) << "row " << r << " entry " << k;
  }
  const double half = 0.7071067811865476;  // the double nearest 1/sqrt(2)
  struct Case {
    SparseVec row, want;
  } cases[] = {
      {{{7, 1e200}, {8, 1e200}}, {{7, half}, {8, half}}},
      {{{1, 1e-200}, {2, -1e-200}}, {{1, half}, {2, -half}}},
      {{{1, 1e300}, {2, 1.0}, {3, 1e300}}, {{1, half}, {2, half / 1e300}, {3, half}}},
      {{{3, 1e-300}, {1, 2e-300}, {3, 1e-300}}, {{3, 0.5 * half}, {1, half}, {3, 0.5 * half}}},
      {{{4, 5e-324}, {5, 0.0}}, {{4, 1.0}, {5, 0.0}}},
      {{{4, 0.0}, {5, -0.0}}, {{4, 0.0}, {5, -0.0}}},
  };
  for (auto& c : cases) {
    apply_transform(t, c.row, scratch);
    for (size_t k = 0; k < c.row.size(); ++k)
      EXPECT_DOUBLE_EQ(c.row[k].second, c.want[k].second) << "entry " << k;
  }
}

// The documented workflow on the repository's form.
TEST_F(PrepTransform, RepositoryTrainAndTestFiles) {
  write("train.xc", "2 3 2\n0 0:1 2:1\n1 2:3\n");
  write("test.xc", "1 3 2\n1 1:2 2:1\n");
  ASSERT_EQ(
      run({"--from", "xc", "--tfidf", "--l2", "--save", "@prep", "@train.xc", "@train.txt"}).status,
      0);
  ASSERT_EQ(run({"--from", "xc", "--apply", "@prep", "@test.xc", "@test.txt"}).status, 0);
  // idf over N = 2: feature 1 (0-based 0) ln(3/2)+1, feature 3 ln(3/3)+1 = 1,
  // feature 2 unseen ln(3)+1.
  const double unseen = std::log(3.0) + 1, n = std::hypot(2 * unseen, 1.0);
  expect_rows(rows_of(path("test.txt")), {{{2, 2 * unseen / n}, {3, 1 / n}}});
  EXPECT_EQ(read("test.txt").substr(0, 2), "1 ");
}

}  // namespace
}  // namespace prep_test

}  // namespace ostra
