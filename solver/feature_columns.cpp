// Row-to-column transposes of the training set.
//
// Both are built on the threads in three steps: every thread counts the
// entries of each column (class) in its block of consecutive rows (a block
// per thread, fewer where the columns far outnumber the entries); each
// block's count becomes the place where its entries start within the
// column, after those of the blocks before it; every thread then writes its
// block's entries there in row order. A column thus lists its entries from
// ascending row, as one pass over the rows in order would.
#include "solver/feature_columns.h"

#include <algorithm>

namespace ostra {

namespace {

// Block b of `blocks` is rows block_start(N, blocks, b) to
// block_start(N, blocks, b + 1) - 1.
int block_start(int N, int blocks, int b) {
  return static_cast<int>(static_cast<long>(N) * b / blocks);
}

// place holds `blocks` rows of `buckets` values, one per row block.
// count_row(i, count) adds row i's entries to count (count[k] += 1 for each
// entry of bucket k); each block's counts are then turned into the place of
// the block's first entry of bucket k within the bucket, after the entries
// of every earlier block, and size(k, n) is told each bucket's entry count
// n. Work-sharing loops: call on every thread of a team. The block loops are
// static, one block per thread, so a block's row of place is first written
// by the thread that later places its entries.
template <class CountRow, class Size>
void block_places(UnfilledVector<long>& place, int N, int blocks, int buckets,
                  CountRow count_row, Size size) {
#pragma omp for schedule(static)
  for (int b = 0; b < blocks; ++b) {
    long* count = place.data() + static_cast<size_t>(b) * buckets;
    std::fill(count, count + buckets, 0L);
    for (int i = block_start(N, blocks, b); i < block_start(N, blocks, b + 1); ++i)
      count_row(i, count);
  }
#pragma omp for schedule(static)
  for (int k = 0; k < buckets; ++k) {
    long at = 0;
    for (int b = 0; b < blocks; ++b) {
      const long n = place[static_cast<size_t>(b) * buckets + k];
      place[static_cast<size_t>(b) * buckets + k] = at;
      at += n;
    }
    size(k, at);
  }
}

// place_row(i, next) puts row i's entries of each bucket k at next[k]++
// (from block_places' places); rows in order within each block.
template <class PlaceRow>
void place_rows(UnfilledVector<long>& place, int N, int blocks, int buckets,
                PlaceRow place_row) {
#pragma omp for schedule(static)
  for (int b = 0; b < blocks; ++b) {
    long* next = place.data() + static_cast<size_t>(b) * buckets;
    for (int i = block_start(N, blocks, b); i < block_start(N, blocks, b + 1); ++i)
      place_row(i, next);
  }
}

// One block per thread, but no more blocks than keep the places (blocks x
// buckets longs) within 8 bytes per entry placed: with many threads and
// many buckets (features, or the millions of classes of the largest sets)
// the table would otherwise outgrow what it transposes.
int block_count(int threads, long entries, int buckets) {
  const long most = buckets > 0 ? std::max(1L, entries / buckets) : 1L;
  return static_cast<int>(std::min<long>(threads, most));
}

}  // namespace

FeatureColumns sorted_columns(const std::vector<const SparseVec*>& rows, int N, int D,
                              int num_threads, const std::function<void()>& beside) {
  long entries = 0;
  for (int i = 0; i < N; ++i) entries += static_cast<long>(rows[i]->size());
  const int blocks = block_count(num_threads, entries, D);
  FeatureColumns cols;
  cols.start.assign(static_cast<size_t>(D) + 1, 0);
  UnfilledVector<long> place(static_cast<size_t>(blocks) * D);
#pragma omp parallel num_threads(num_threads)
  {
    block_places(
        place, N, blocks, D,
        [&rows](int i, long* count) {
          for (const auto& e : *rows[i]) ++count[e.first];
        },
        [&cols](int j, long n) { cols.start[j + 1] = n; });
#pragma omp single
    {
      for (int j = 0; j < D; ++j) cols.start[j + 1] += cols.start[j];
      cols.instance.resize(cols.start[D]);
      cols.value.resize(cols.start[D]);
    }
    place_rows(place, N, blocks, D, [&rows, &cols](int i, long* next) {
      for (const auto& [j, x] : *rows[i]) {
        const long q = cols.start[j] + next[j]++;
        cols.instance[q] = i;
        cols.value[q] = x;
      }
    });

    // Each column is sorted as the list of pairs it stands for (std::sort
    // with ValueComp from ascending instance), so that equal values keep the
    // order the model bits depend on. A thread takes one column at a time:
    // the long columns are the low features, and a block of them would
    // leave one thread sorting while the others wait; the one that runs
    // beside joins them when it is done.
#pragma omp single nowait
    if (beside) beside();
    SparseVec column;
#pragma omp for schedule(dynamic, 1)
    for (int j = 0; j < D; ++j) {
      cols.copy_column(j, column);
      std::sort(column.begin(), column.end(), ValueComp());
      const long first = cols.start[j], length = cols.length(j);
      for (long q = 0; q < length; ++q) {
        cols.instance[first + q] = column[q].first;
        cols.value[first + q] = column[q].second;
      }
    }
  }
  return cols;
}

void index_transpose(const std::vector<std::vector<int>>& lists, int N, int K,
                     std::vector<std::vector<int>>& out, int num_threads) {
  long entries = 0;
  for (int i = 0; i < N; ++i) entries += static_cast<long>(lists[i].size());
  const int blocks = block_count(num_threads, entries, K);
  out.resize(K);
  UnfilledVector<long> place(static_cast<size_t>(blocks) * K);
#pragma omp parallel num_threads(num_threads)
  {
    block_places(
        place, N, blocks, K,
        [&lists](int i, long* count) {
          for (int l : lists[i]) ++count[l];
        },
        [&out](int l, long n) {
          out[l].clear();
          out[l].resize(n);
        });
    place_rows(place, N, blocks, K, [&lists, &out](int i, long* next) {
      for (int l : lists[i]) out[l][next[l]++] = i;
    });
  }
}

}  // namespace ostra
