#include "train/row_figures.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/row_form.h"
#include "train/unbounded_rows.h"

namespace ostra {

namespace {

// Writes the bytes of value at p; returns the place behind them.
template <typename T>
unsigned char* put(unsigned char* p, const T& value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

}  // namespace

void RowFigures::add(const Problem& rows) {
  // The checksum takes a row's bytes in one piece: the same value as fed
  // field by field, and several times faster.
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < rows.data.size(); ++i) {
    const SparseVec& row = *rows.data[i];
    const std::vector<int>& classes = rows.labels[i];
    entries += static_cast<long long>(row.size());
    unbounded += unbounded_row(row) ? 1 : 0;
    unit_rows = unit_rows && unit_length_or_empty(row);
    const std::uint64_t n = row.size(), m = classes.size();
    bytes.resize(sizeof n + n * (sizeof(int) + sizeof(double)) + sizeof m + m * sizeof(int));
    unsigned char* p = put(bytes.data(), n);
    for (const auto& [j, v] : row) p = put(put(p, j), v);
    p = put(p, m);
    if (m > 0) std::memcpy(p, classes.data(), m * sizeof(int));
    rows_sum.add(bytes.data(), bytes.size());
  }
}

RowFigures row_figures(const Problem& train) {
  RowFigures figures;
  figures.add(train);
  return figures;
}

}  // namespace ostra
