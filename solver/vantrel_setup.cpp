// Construction of the solver object: shared views of the training set and
// every thread's scratch buffers in their idle state.
#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "solver/rand_shuffle.h"
#include "solver/vantrel.h"

namespace ostra {

bool has_repeated_feature(const SparseVec& row, std::vector<int>& scratch) {
  bool ascending = true;
  for (size_t q = 1; q < row.size() && ascending; ++q) ascending = row[q - 1].first < row[q].first;
  if (ascending) return false;
  scratch.clear();
  for (const auto& e : row) scratch.push_back(e.first);
  std::sort(scratch.begin(), scratch.end());
  return std::adjacent_find(scratch.begin(), scratch.end()) != scratch.end();
}

SparseVec summed_features(const SparseVec& row) {
  SparseVec out;
  std::unordered_map<int, size_t> place;
  for (const auto& [j, x] : row) {
    const auto [at, first] = place.emplace(j, out.size());
    if (first)
      out.push_back({j, x});
    else
      out[at->second].second += x;
  }
  return out;
}

Vantrel::Vantrel(Param* param) {
  // The option parser rejects a thread count below 1.
  assert(param->num_thread >= 1);
  // The sizes and the options the solve reads.
  train = param->train;
  heldout = param->heldout;
  N = train->N;
  D = Problem::D;
  K = Problem::K;
  num_thread = param->num_thread;
  seed = param->seed;
  quiet = param->quiet;
  const int T = num_thread;

  // Row pointers and label lists. A feature written several times in a
  // row (the reader keeps every entry) must enter the dual's diagonal as the
  // square of its sum, not as the sum of the squares of its pieces, or every
  // step overshoots: such a row is replaced by a copy holding each feature
  // once, its pieces summed in the order written. Every other row is shared.
  data.resize(N);
  for (int i = 0; i < N; ++i) data[i] = train->data[i].get();
  std::vector<char> repeats(N, 0);
#pragma omp parallel num_threads(T)
  {
    std::vector<int> indices;
#pragma omp for schedule(static)
    for (int i = 0; i < N; ++i) repeats[i] = has_repeated_feature(*data[i], indices);
  }
  summed_rows_.reserve(std::count(repeats.begin(), repeats.end(), 1));
  for (int i = 0; i < N; ++i) {
    if (!repeats[i]) continue;
    summed_rows_.push_back(summed_features(*data[i]));
    data[i] = &summed_rows_.back();
  }
  labels.resize(N);
#pragma omp parallel for schedule(static) num_threads(T)
  for (int i = 0; i < N; ++i) labels[i] = train->labels[i];
  row_start.assign(static_cast<size_t>(N) + 1, 0);
  for (int i = 0; i < N; ++i) row_start[i + 1] = row_start[i] + static_cast<long>(data[i]->size());
  // Every row has its place already, so the rows are copied on every thread
  // (into arrays not zero-filled first).
  row_feature.resize(row_start[N]);
  row_value.resize(row_start[N]);
#pragma omp parallel for schedule(static) num_threads(T)
  for (int i = 0; i < N; ++i) {
    long q = row_start[i];
    for (const auto& [j, x] : *data[i]) {
      row_feature[q] = j;
      row_value[q++] = x;
    }
  }

  // One permutation and table per thread, drawn in thread order from one
  // generator before any class is solved. With a seed the slot positions
  // must not depend on the thread, so one permutation drawn from the seed
  // serves every table. The T x (D-1) draws from rand() are serial and take
  // about as long as the columns' sort on all threads, so they are made on
  // one thread beside that sort, which draws nothing.
  auto new_perm = [&](RandomSource& random) {
    auto perm = std::make_unique<HashPerm>();
    perm->D = D;
    perm->perm.resize(D);
    for (int j = 0; j < D; ++j) perm->perm[j] = j;
    shuffle_with_rand(perm->perm, random);  // the active set's shuffle too
    perms_.push_back(std::move(perm));
  };
  auto weight_tables = [&] {
    if (seed) {
      RandomSource random = RandomSource::for_permutation(*seed);
      new_perm(random);
    }
    for (int t = 0; t < T; ++t) {
      if (!seed) new_perm(RandomSource::shared());
      w_hash.push_back(std::make_unique<NewHash>(perms_.back().get()));
    }
  };

  // Each class's instances, and the columns by descending value so the
  // candidate search can read either end of a long column.
  index_transpose(labels, N, K, pos_lists, T);
  columns = sorted_columns(data, N, D, T, weight_tables);

  // Dense per-thread buffers (dual values, labels, weights, search slots),
  // idle, each filled on a thread of its own: T x (2N + D) x 8 bytes, too
  // much to write on one.
  alpha.resize(T);
  y.resize(T);
  wv.resize(T);
  slot_of.resize(T);
#pragma omp parallel for schedule(static, 1) num_threads(T)
  for (int t = 0; t < T; ++t) {
    alpha[t].assign(N, 0.0);
    y[t].assign(N, -1.0);
    wv[t].resize(D);
    slot_of[t].assign(N, -1);
  }

  // Fixed seeds, spread by splitmix64 rather than 2, 3, ...; drawing them
  // from rand() would add draws to the sequence the first thread sees.
  if (!seed)
    for (int t = 1; t < T; ++t)
      rand_streams.push_back(std::make_unique<RandStream>(
          static_cast<unsigned>(SplitMix64(static_cast<std::uint64_t>(t)).next())));

  // The setting: lambda, cost and the dual diagonal, which depends on the
  // cost.
  set_setting(*param);
}

void Vantrel::set_setting(const Param& param) {
  lambda = param.lambda;
  cost = param.cost;
  stop_eps = param.stop_eps;
  // Diagonal of the dual: |x_i|^2 + 1/(2C).
  const double half_inv_c = 1.0 / (cost + cost);
  Q_diag.resize(N);
#pragma omp parallel for schedule(static) num_threads(num_thread)
  for (int i = 0; i < N; ++i) {
    double s = 0.0;
    for (const auto& e : *data[i]) s += e.second * e.second;
    Q_diag[i] = s + half_inv_c;
  }
}

}  // namespace ostra
