// Solving one class on one thread's slices.
#include "solver/class_solve.h"

namespace ostra {

void solve_class(Vantrel& solver, int t, int k, SparseVec& out) {
  const std::vector<int>& pos = solver.pos_lists[k];
  double* y = solver.y[t].data();
  for (const int i : pos) y[i] = 1.0;
  NewHash* table = solver.w_hash[t].get();
  // Slot order follows the table's size, which an earlier class on this
  // thread may have grown; a seeded class must not depend on the thread's
  // history, so it starts from a fresh table.
  if (solver.seed) *table = NewHash(table->index_map);
  RandomSource random = solver.seed ? RandomSource::for_class(*solver.seed, k)
                        : t == 0    ? RandomSource::shared()
                                    : RandomSource::from_stream(*solver.rand_streams[t - 1]);
  solver.active_set_CD(k, pos, solver.slot_of[t].data(), solver.alpha[t].data(), y,
                       solver.wv[t].data(), table, out, random);
  // Only the entries set above differ from the idle state.
  for (const int i : pos) y[i] = -1.0;
}

}  // namespace ostra
