// Parallel top-k scoring of a test set against a loaded model.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "model_store.h"
#include "problem.h"

// Per-thread state of the scoring, entry t used only by thread t.
struct ScoringTables {
  // hit_count[t][k-1]: hits among the top k predictions of thread t's instances.
  std::vector<std::array<double, 5>> hit_count;
  // score_buf[t]: K scores; idle state kUnscored everywhere.
  std::vector<std::vector<double>> score_buf;
  // cand_list[t]: classes touched by the current instance; idle state empty,
  // storage kept between instances.
  std::vector<std::vector<int>> cand_list;
};

// num_thread entries each, in their idle state; num_thread >= 1, K >= 0.
ScoringTables make_scoring_tables(int num_thread, int K);

// The block [begin, end) of n instances that thread t of T handles: equal
// blocks in thread order, the first n mod T threads one instance more.
std::pair<int, int> thread_block(int n, int T, int t);

// Scores every instance of test against model in one OpenMP region of at
// most tables.score_buf.size() threads, and adds each thread's hits to its
// hit_count entry. A predicted class is right when its model name equals the
// test name (Problem::label_name_list) of one of the instance's labels.
// Requires: every class index in model.w lies in 0..model.K-1 (the loader
// checks it) and every score_buf entry has model.K values in the idle state.
// Prints about one hundred progress dots on standard error, no newline.
void score_test_set(const StaticModel& model, const Problem& test, ScoringTables& tables);
