// Training and scoring a grid of settings on every fold: per fold the
// transform, the rows and the solver's set-up are built once and every
// setting is trained on them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "predict/metrics.h"
#include "tune/tune_data.h"
#include "tune/tune_options.h"

namespace ostra {

struct TuneSetting {
  double cost;
  double lambda;
  std::optional<double> stop_eps;  // empty: every class runs all its passes
};

// The grid of options, -l slowest, then -c, then -e.
std::vector<TuneSetting> tune_grid(const TuneOptions& options);

// One setting trained on one fold's training part and scored on its
// held-out part.
struct FoldScore {
  // P@k, nDCG@k (then PSP@k, PSnDCG@k with propensities), R@k for k = 1, 3,
  // 5, as ostrapredict reports them.
  std::vector<MetricValue> metrics;
  double seconds = 0;      // the training's wall time
  int64_t weights = 0;     // non-zero weights of the model
  double value(const char* name) const;
};

// scores[s][f]: setting s on fold f.
using GridScores = std::vector<std::vector<FoldScore>>;

// How the rows are split and which folds are held out in turn.
struct TuneSplit {
  std::vector<int> part;  // as fold_split or holdout_split give it
  int runs = 1;           // folds 0..runs-1 are each held out once
};

TuneSplit make_split(const TuneOptions& options, size_t rows);

// Trains every setting of grid on each fold with options' threads and seed,
// as ostrafit -s SEED would on the fold's prepared training part, and
// scores it on the held-out part as ostrapredict would (with --propensity
// of the training part when with_propensity). after_fit(done) is called
// after each fit, done counting all fits so far. Throws a one-line message
// when a fold cannot be trained or scored.
GridScores run_grid(const TuneData& data, const TuneSplit& split,
                    const std::vector<TuneSetting>& grid, const TuneOptions& options,
                    bool with_propensity, const std::function<void(size_t)>& after_fit);

}  // namespace ostra
