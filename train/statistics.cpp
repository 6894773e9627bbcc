// The training file's statistics, printed by rank 0 (or the one process)
// before training.
#include <iostream>
#include <string>

#include "train/roles.h"
#include "train/messages.h"
#include "train/row_figures.h"
#include "train/unbounded_rows.h"

namespace ostra {

void print_statistics(const Problem& train, const RowFigures& rows) {
  // An empty training file has no average; 0 keeps the line a number.
  const double d = train.N > 0 ? static_cast<double>(rows.entries) / train.N : 0.0;
  say("N=", train.N);
  say("d=", d);
  say("D=", Problem::D);
  say("K=", Problem::K);
  if (const std::string warning = unbounded_rows_warning(rows.unbounded); !warning.empty())
    std::cerr << warning << std::flush;
}

}  // namespace ostra
