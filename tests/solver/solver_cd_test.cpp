// The per-class solve: buffer contract, result form, log line, and solution
// quality against the exact reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include <omp.h>

#include "tests/solver/solver_fixtures.h"
#include "tests/solver/solver_reference.h"

namespace ostra {

namespace {

// Collects what the solver writes to the error stream.
struct CerrCapture {
  std::ostringstream text;
  std::streambuf* old;
  CerrCapture() : old(std::cerr.rdbuf(text.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old); }
};

struct LogLine {
  int k, pos, w_nnz, a_nnz;
  double times[3];
  int searches;  // passes - 1
};

// Parses one solver line; fails the test when its form is wrong. Without an
// early stop the line shows 14 search phases always.
LogLine parse_log(const std::string& s, bool early_stop = false) {
  static const char* const names[] = {
      "k=", "#pos=", "#act_iter=", "w_nnz=", "a_nnz=", "prod_time=", "select_time=", "sub_time="};
  LogLine l{};
  if (s.empty() || s.back() != '\n' || s.find('\n') != s.size() - 1) {
    ADD_FAILURE() << "not one line: [" << s << "]";
    return l;
  }
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    size_t to = s.find(", ", from);
    fields.push_back(s.substr(from, to == std::string::npos ? s.size() - 1 - from : to - from));
    if (to == std::string::npos) break;
    from = to + 2;
  }
  if (fields.size() != 8) {
    ADD_FAILURE() << "log line: [" << s << "]";
    return l;
  }
  std::string values[8];
  for (int f = 0; f < 8; ++f) {
    const std::string name = names[f];
    if (fields[f].compare(0, name.size(), name) != 0) {
      ADD_FAILURE() << "field " << f << " is [" << fields[f] << "], expected " << name;
      return l;
    }
    values[f] = fields[f].substr(name.size());
  }
  int ints[5];
  for (int f = 0; f < 5; ++f) {
    ints[f] = std::atoi(values[f].c_str());
    EXPECT_EQ(values[f], std::to_string(ints[f])) << names[f];
  }
  if (early_stop) {
    EXPECT_TRUE(ints[2] >= 1 && ints[2] <= 49) << ints[2];  // at most 50 passes
  } else {
    EXPECT_EQ(ints[2], 14);
  }
  l = {ints[0], ints[1], ints[3], ints[4], {}, ints[2]};
  for (int q = 0; q < 3; ++q) {
    const std::string& t = values[5 + q];
    l.times[q] = std::strtod(t.c_str(), nullptr);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", l.times[q]);
    EXPECT_EQ(t, buf) << "three significant digits, general notation";
  }
  return l;
}

// Every non-zero weight once, no zero, bias first when present.
void expect_result_form(const SparseVec& w_out, int D) {
  std::set<int> seen;
  for (size_t q = 0; q < w_out.size(); ++q) {
    const auto& [j, x] = w_out[q];
    EXPECT_TRUE(j >= 0 && j < D) << j;
    EXPECT_NE(x, 0.0) << j;
    EXPECT_TRUE(seen.insert(j).second) << "feature twice: " << j;
    if (j == 0) {
      EXPECT_EQ(q, 0u) << "bias not first";
    }
  }
}

void expect_idle(const Vantrel& vt, int t) {
  for (int i = 0; i < vt.N; ++i) {
    ASSERT_EQ(vt.slot_of[t][i], -1) << "slot_of " << i;
    ASSERT_EQ(vt.alpha[t][i], 0.0) << "alpha " << i;
  }
  for (int j = 0; j < vt.D; ++j) {
    ASSERT_EQ(vt.wv[t][j].w, 0.0) << "w " << j;
    ASSERT_EQ(vt.wv[t][j].v, 0.0) << "v " << j;
  }
  const NewHash& h = *vt.w_hash[t];
  EXPECT_EQ(h.nnz, 0);
  EXPECT_GE(h.size, 128);
  EXPECT_EQ(h.size & (h.size - 1), 0);
  for (const auto& s : h.slots) ASSERT_EQ(s, std::make_pair(-1, 0.0));
}

TEST(ActiveSetCD, EveryBufferIdleAfterEveryClass) {
  // 60 instances, 40 features (enough weights to grow the table). Classes:
  // 0 none, 1 one positive, 2 all, 3 about half, 4 twice on one instance.
  std::srand(31);
  std::vector<SparseVec> rows(60);
  std::vector<std::vector<int>> labels(60);
  for (int i = 0; i < 60; ++i) {
    for (int j = 1; j < 40; ++j)
      if (std::rand() % 3 == 0) rows[i].push_back({j, std::rand() % 5 + 0.5});
    labels[i].push_back(2);
    if (i % 2 == 0) labels[i].push_back(3);
  }
  labels[17].push_back(1);
  labels[5].push_back(4);
  labels[5].push_back(4);
  Problem prob = make_problem(rows, labels, 40, 5);
  Param param = make_param(&prob, 0.05, 1.0, 2);
  Vantrel vt(&param);
  const int expected_pos[] = {0, 1, 60, 30, 2};
  for (int t : {1, 0}) {
    for (int k = 0; k < 5; ++k) {
      CerrCapture cap;
      const auto& pos = vt.pos_lists[k];
      for (int i : pos) vt.y[t][i] = 1.0;
      const std::vector<double> marked = vt.y[t];
      SparseVec w_out{{3, 3.0}};
      vt.active_set_CD(k, pos, vt.slot_of[t].data(), vt.alpha[t].data(), vt.y[t].data(),
                       vt.wv[t].data(), vt.w_hash[t].get(), w_out);
      EXPECT_EQ(vt.y[t], marked) << "y changed, class " << k;
      for (int i : pos) vt.y[t][i] = -1.0;
      SCOPED_TRACE("thread " + std::to_string(t) + " class " + std::to_string(k));
      expect_idle(vt, t);
      expect_idle(vt, 1 - t);
      expect_result_form(w_out, vt.D);
      const LogLine l = parse_log(cap.text.str());
      EXPECT_EQ(l.k, k);
      EXPECT_EQ(l.pos, expected_pos[k]);
      if (k == 0) {
        EXPECT_TRUE(w_out.empty());
        EXPECT_EQ(l.a_nnz, 0);
        EXPECT_EQ(l.w_nnz, 0);
      } else {
        EXPECT_FALSE(w_out.empty());
        EXPECT_GE(l.a_nnz, l.pos);  // positives never leave the active set
      }
      const int non_bias = static_cast<int>(w_out.size()) - (!w_out.empty() && w_out[0].first == 0);
      EXPECT_GE(l.w_nnz, non_bias);
    }
  }
  EXPECT_EQ(std::cerr.precision(), 3);
}

TEST(ActiveSetCD, BiasOnlyRowsAndOverwhelmingL1) {
  struct Case {
    const char* name;
    bool bias_only;
    double lambda;
  } cases[] = {{"bias only", true, 0.1}, {"lambda above every |v_j|", false, 1e6}};
  for (const auto& c : cases) {
    std::vector<SparseVec> rows(30);
    std::vector<std::vector<int>> labels(30);
    for (int i = 0; i < 30; ++i) {
      if (!c.bias_only) rows[i] = {{1 + i % 4, 1.0 + i}};
      if (i < 8) labels[i] = {0};
    }
    Problem prob = make_problem(rows, labels, 5, 1);
    Param param = make_param(&prob, c.lambda, 1.0, 1);
    Vantrel vt(&param);
    CerrCapture cap;
    SparseVec w_out;
    solve_class(vt, 0, 0, w_out);
    // Nothing with index >= 1 is ever non-zero, so the search scores no
    // instance and only the bias can carry weight.
    ASSERT_EQ(w_out.size(), 1u) << c.name;
    EXPECT_EQ(w_out[0].first, 0) << c.name;
    EXPECT_EQ(parse_log(cap.text.str()).w_nnz, 0) << c.name;
    expect_idle(vt, 0);
  }
}

// Solution quality: P(w) of the solver's weights against the reference
// optimum of the same class. With N < 10 only the positives are ever updated
// (no negative can enter), so there the reference solves the positives'
// problem and both objectives count the positives only.
struct QualityCase {
  const char* name;
  int N, d, noise;
  std::vector<double> share;
  double lambda, cost;
  double tolerance;  // relative P(w) gap allowed for the median path
};

constexpr int kPaths = 7;

void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class SolverQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(SolverQuality, PrimalNearTheExactOptimum) {
  const QualityCase& c = GetParam();
  Problem prob = make_learnable(c.N, c.d, c.share, c.noise, 41);
  Param param = make_param(&prob, c.lambda, c.cost, 1);
  Vantrel vt(&param);
  double worst = 0.0, worst_single = 0.0;
  bool negative_weight = false;
  for (int k = 0; k < vt.K; ++k) {
    const auto& pos = vt.pos_lists[k];
    if (pos.empty()) {  // nothing is active: the weights stay zero
      SparseVec w_out{{1, 1.0}};
      CerrCapture cap;
      solve_class(vt, 0, k, w_out);
      EXPECT_TRUE(w_out.empty());
      continue;
    }
    std::vector<double> y(vt.N, -1.0);
    for (int i : pos) y[i] = 1.0;
    std::vector<const SparseVec*> rows = vt.data;
    if (vt.N < 10) {
      rows.clear();
      std::vector<double> ypos;
      for (int i = 0; i < vt.N; ++i)
        if (y[i] > 0) {
          rows.push_back(vt.data[i]);
          ypos.push_back(1.0);
        }
      y = ypos;
    }
    const ReferenceResult ref = reference_solve(rows, y, vt.D, c.lambda, c.cost);
    ASSERT_LE(ref.gap, 1e-9 * std::max(1.0, ref.primal)) << "reference not converged";
    // One solve follows one random path (draw, shuffles, samples) through
    // a fixed 15 passes, and single paths vary widely; the median of several
    // is what the tolerance bounds.
    std::vector<double> gaps;
    for (int r = 0; r < kPaths; ++r) {
      SparseVec w_out;
      {
        CerrCapture cap;
        solve_class(vt, 0, k, w_out);
      }
      expect_result_form(w_out, vt.D);
      for (const auto& e : w_out) negative_weight |= e.second < 0;
      const double p = dense_primal(rows, y, w_out, vt.D, c.lambda, c.cost);
      gaps.push_back((p - ref.primal) / std::max(ref.primal, 1e-12));
    }
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps.front(), -1e-9) << "better than the optimum? class " << k;
    const double median = gaps[kPaths / 2];
    EXPECT_LE(median, c.tolerance) << "class " << k << " #pos=" << pos.size();
    worst = std::max(worst, median);
    worst_single = std::max(worst_single, gaps.back());
  }
  EXPECT_TRUE(negative_weight || vt.N < 10);
  RecordProperty("worst_median_gap", std::to_string(worst));
  std::printf("[ %s ] relative P(w) gap: worst median %.3g, worst single %.3g\n", c.name, worst,
              worst_single);
}

INSTANTIATE_TEST_SUITE_P(
    LearnableSets, SolverQuality,
    // Tolerances are about twice the worst median gap measured over four
    // data seeds and ten repetitions. The schedule is a fixed 15 passes with
    // no stopping test, so a large C (slow coordinate descent) stays far
    // from the optimum; that case only guards against gross faults (zero
    // weights give a gap above 100).
    ::testing::Values(
        QualityCase{"n300_l0.1_c1", 300, 30, 4, {0.5, 0.3, 0.1, 0.05, 0.02, 0.0}, 0.1, 1.0, 0.12},
        QualityCase{"n300_l0.1_c0.1", 300, 30, 4, {0.5, 0.3, 0.1, 0.05, 0.02}, 0.1, 0.1, 5e-5},
        QualityCase{"n300_l0.5_c10", 300, 30, 4, {0.6, 0.2, 0.03}, 0.5, 10.0, 3.0},
        QualityCase{"n400_sampled_l0.01", 400, 160, 25, {0.4, 0.1, 0.02}, 0.01, 1.0, 0.08},
        QualityCase{"n8_positives_only", 8, 6, 2, {0.5, 0.25, 1.0}, 0.1, 1.0, 0.04},
        QualityCase{"n40_all_positive", 40, 10, 3, {1.0, 0.9}, 0.1, 1.0, 0.1}),
    [](const auto& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

}  // namespace

namespace {

// Without a seed the first thread draws from rand() and every other thread
// from its own stream: a class solved on thread 1 leaves rand() where it
// was, on thread 0 it moves it, and the two threads' streams differ.
TEST(ActiveSetCD, OnlyTheFirstThreadDrawsFromRand) {
  Problem prob = make_learnable(300, 30, {0.5, 0.3}, 4, 43);
  Param param = make_param(&prob, 0.1, 1.0, 3);
  Vantrel vt(&param);
  ASSERT_EQ(vt.rand_streams.size(), 2u);
  EXPECT_NE(vt.rand_streams[0]->next(), vt.rand_streams[1]->next());
  SparseVec w_out;
  CerrCapture cap;
  std::srand(9);
  const int next = std::rand();
  std::srand(9);
  solve_class(vt, 1, 0, w_out);
  solve_class(vt, 2, 1, w_out);
  EXPECT_EQ(std::rand(), next);
  std::srand(9);
  solve_class(vt, 0, 0, w_out);
  EXPECT_NE(std::rand(), next);
}

// Two threads share one Vantrel, each on its own slices, as the worker
// threads do. Their log lines go to the real error stream (a string buffer
// would be written by both at once).
TEST(ActiveSetCD, ThreadsShareOneSolverObject) {
  Problem prob = make_learnable(300, 30, {0.5, 0.3, 0.1, 0.05, 0.02, 0.01, 0.2, 0.4}, 4, 43);
  Param param = make_param(&prob, 0.1, 1.0, 2);
  Vantrel vt(&param);
  std::vector<SparseVec> out(vt.K * kPaths);
#pragma omp parallel num_threads(2)
  {
    const int t = omp_get_thread_num();
#pragma omp for schedule(dynamic, 1)
    for (int q = 0; q < vt.K * kPaths; ++q) solve_class(vt, t, q / kPaths, out[q]);
  }
  for (int t = 0; t < 2; ++t) {
    expect_idle(vt, t);
    EXPECT_EQ(vt.y[t], std::vector<double>(vt.N, -1.0));
  }
  for (int k = 0; k < vt.K; ++k) {
    std::vector<double> y(vt.N, -1.0);
    for (int i : vt.pos_lists[k]) y[i] = 1.0;
    const ReferenceResult ref = reference_solve(vt.data, y, vt.D, 0.1, 1.0);
    std::vector<double> gaps;
    for (int r = 0; r < kPaths; ++r) {
      const SparseVec& w_out = out[k * kPaths + r];
      expect_result_form(w_out, vt.D);
      gaps.push_back((dense_primal(vt.data, y, w_out, vt.D, 0.1, 1.0) - ref.primal) / ref.primal);
    }
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LE(gaps[kPaths / 2], 0.15) << "class " << k;
  }
}

// With a tolerance a class ends once a pass gains little against the first:
// classes of a clean problem stop well before the 15th pass at every C, and
// the stop still leaves every positive scored near the full schedule's
// score (the stopping pass visits every positive). Without one, 14
// searches always.
TEST(ActiveSetCD, EarlyStopEndsConvergedClassesAtEveryCostAndKeepsThePositives) {
  Problem prob = make_learnable(800, 300, {0.2, 0.1, 0.05, 0.02, 0.3}, 4, 21);
  for (const double cost : {0.05, 0.5, 1.0, 4.0}) {
    SCOPED_TRACE("C " + std::to_string(cost));
    auto solve_all = [&](std::optional<double> eps, std::vector<SparseVec>& w,
                         std::vector<int>& searches) {
      Param param = make_param(&prob, 0.01, cost, 1);
      param.seed = 3;
      param.stop_eps = eps;
      Vantrel vt(&param);
      w.assign(vt.K, {});
      searches.assign(vt.K, 0);
      for (int k = 0; k < vt.K; ++k) {
        CerrCapture cap;
        solve_class(vt, 0, k, w[k]);
        searches[k] = parse_log(cap.text.str(), eps.has_value()).searches;
        expect_result_form(w[k], vt.D);
        expect_idle(vt, 0);
      }
      return vt.pos_lists;
    };
    std::vector<SparseVec> full, early, loose;
    std::vector<int> full_searches, early_searches, loose_searches;
    const auto pos = solve_all(std::nullopt, full, full_searches);
    solve_all(0.01, early, early_searches);
    solve_all(0.5, loose, loose_searches);
    // Any tolerance lets the first pass run on: it has seen no search yet.
    std::vector<SparseVec> huge;
    std::vector<int> huge_searches;
    solve_all(1e300, huge, huge_searches);
    auto score = [&](const SparseVec& w, int i) {
      std::vector<double> dense(Problem::D, 0.0);
      for (const auto& [j, x] : w) dense[j] = x;
      double s = 0.0;
      for (const auto& [j, x] : *prob.data[i]) s += dense[j] * x;
      return s;
    };
    constexpr double kNear = 0.3;  // of a positive's score
    int stopped_early = 0;
    for (int k = 0; k < Problem::K; ++k) {
      SCOPED_TRACE("class " + std::to_string(k));
      EXPECT_EQ(full_searches[k], 14);
      EXPECT_LE(loose_searches[k], early_searches[k]);
      EXPECT_EQ(huge_searches[k], 1);
      stopped_early += early_searches[k] < 14;
      ASSERT_FALSE(pos[k].empty());
      for (int i : pos[k]) {
        const double f = score(full[k], i), e = score(early[k], i);
        // Near the full schedule's score, and on the same side of 0 unless
        // that score is itself near 0.
        EXPECT_NEAR(e, f, kNear) << "positive " << i;
        if (std::fabs(f) > kNear) {
          EXPECT_EQ(e > 0, f > 0) << "positive " << i;
        }
      }
    }
    EXPECT_GE(stopped_early, 2) << "the classes of a clean problem ran on";
    EXPECT_LE(loose_searches[0], 3) << "a loose tolerance should end almost at once";
  }
}

// A tolerance lets a class that has not converged by the 15th pass run on,
// and no class beyond 50 passes (49 searches): at a large C the descent is
// slow, and a tolerance of almost nothing is never met.
TEST(ActiveSetCD, EarlyStopRunsPastFifteenPassesUpToFifty) {
  Problem prob = make_learnable(800, 300, {0.2, 0.1, 0.05, 0.02, 0.3}, 4, 21);
  Param param = make_param(&prob, 0.01, 64.0, 1);
  param.seed = 3;
  param.stop_eps = 1e-300;
  Vantrel vt(&param);
  int most = 0;
  for (int k = 0; k < vt.K; ++k) {
    SparseVec w;
    CerrCapture cap;
    solve_class(vt, 0, k, w);
    most = std::max(most, parse_log(cap.text.str(), true).searches);
    expect_result_form(w, vt.D);
    expect_idle(vt, 0);
  }
  EXPECT_EQ(most, 49) << "no class ran on to the cap";
}

// -q leaves out the per-class line and nothing else: the same weights.
TEST(ActiveSetCD, QuietWritesNoLineAndTheSameWeights) {
  Problem prob = make_learnable(300, 100, {0.2, 0.1}, 4, 5);
  std::vector<SparseVec> w[2];
  for (const bool quiet : {false, true}) {
    Param param = make_param(&prob, 0.01, 1.0, 1);
    param.seed = 3;
    param.quiet = quiet;
    Vantrel vt(&param);
    w[quiet].assign(vt.K, {});
    for (int k = 0; k < vt.K; ++k) {
      CerrCapture cap;
      solve_class(vt, 0, k, w[quiet][k]);
      if (quiet)
        EXPECT_EQ(cap.text.str(), "") << "class " << k;
      else
        parse_log(cap.text.str());
    }
  }
  EXPECT_EQ(w[0], w[1]);
}

// Features written in pieces (as "7 1:1 1:2" writes feature 1 twice) train
// the model of their sums: each row's features split in 8 uneven pieces,
// spread over the row, give the weights of the summed rows to rounding.
TEST(ActiveSetCD, FeaturesSplitInPiecesTrainTheModelOfTheirSum) {
  Problem summed = make_learnable(500, 80, {0.3, 0.2, 0.1, 0.05}, 8, 13);
  static const double kShare[8] = {0.05, 0.2, 0.1, 0.15, 0.125, 0.075, 0.2, 0.1};
  std::vector<SparseVec> pieces(summed.N);
  for (int i = 0; i < summed.N; ++i)
    for (const double share : kShare)
      for (const auto& [j, x] : *summed.data[i])
        if (j != 0) pieces[i].push_back({j, x * share});
  Problem split = make_problem(pieces, summed.labels, Problem::D, Problem::K);
  auto solve_all = [](Problem& prob) {
    Param param = make_param(&prob, 0.01, 1.0, 1);
    param.seed = 4;
    param.quiet = true;
    Vantrel vt(&param);
    std::vector<SparseVec> w(vt.K);
    for (int k = 0; k < vt.K; ++k) solve_class(vt, 0, k, w[k]);
    return w;
  };
  const std::vector<SparseVec> whole = solve_all(summed), parts = solve_all(split);
  for (int k = 0; k < Problem::K; ++k) {
    ASSERT_EQ(parts[k].size(), whole[k].size()) << "class " << k;
    ASSERT_FALSE(whole[k].empty());
    for (size_t q = 0; q < whole[k].size(); ++q) {
      EXPECT_EQ(parts[k][q].first, whole[k][q].first) << "class " << k;
      EXPECT_NEAR(parts[k][q].second, whole[k][q].second, 1e-9 * (1 + std::fabs(whole[k][q].second)))
          << "class " << k << " feature " << whole[k][q].first;
    }
  }
}

}  // namespace

}  // namespace ostra
