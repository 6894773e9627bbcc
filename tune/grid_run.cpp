// The folds run one after another, the settings of the grid inside each:
// a fold's rows, transform and solver set-up serve all its settings. Each
// setting starts every class from the solver's own start (no warm start from
// a neighbouring setting), so its result is what ostrafit gives alone.
#include "tune/grid_run.h"

#include <chrono>
#include <stdexcept>

#include "io/error.h"
#include "predict/block_predict.h"
#include "predict/scoring.h"
#include "solver/vantrel.h"
#include "train/class_order.h"
#include "model/class_weights.h"
#include "train/in_process_fit.h"

namespace ostra {

// Builds the product of the three lists. With two lambdas, three costs and one stop it has 6
// settings, and the first three share the first lambda. The position in this vector is the
// setting's index in the scores and the summary.
std::vector<TuneSetting> tune_grid(const TuneOptions& options) {
  std::vector<TuneSetting> grid;
  for (const double lambda : options.lambdas)
    for (const double cost : options.costs)
      for (const auto& stop : options.stops) grid.push_back({cost, lambda, stop});
  return grid;
}

// Searches by name; a metric that was not computed, such as PSP@5 on a run without propensities,
// ends in the exception rather than in a zero.
double FoldScore::value(const char* name) const {
  for (const MetricValue& m : metrics)
    if (m.name == name) return m.value;
  throw std::logic_error(std::string("no metric ") + name);
}

TuneSplit make_split(const TuneOptions& options, size_t rows) {
  TuneSplit split;
  if (options.holdout) {
    split.part = holdout_split(rows, *options.holdout, options.seed);
    size_t held = 0;
    for (const int p : split.part) held += p == 0;
    // Rounding can empty a part: 0.1 of 4 rows rounds to 0 held out, and 0.9 of 4 rounds to all 4.
    if (held == 0 || held == rows)
      refuse(InputErrorKind::content, "ostratune",
             "--holdout {} of {} rows leaves no row in one of the two parts", *options.holdout,
             rows);
    split.runs = 1;
  } else {
    // With fewer rows than folds, some fold would have nothing held out to score.
    if (rows < static_cast<size_t>(options.folds))
      refuse(InputErrorKind::content, "ostratune",
             "{} folds need at least as many rows, the file has {}", options.folds, rows);
    split.part = fold_split(rows, options.folds, options.seed);
    split.runs = options.folds;
  }
  return split;
}

namespace {

FoldScore fit_and_score(Vantrel& solver, Param& param, const std::vector<int>& classes,
                        const Fold& fold, const InversePropensity* propensity) {
  FoldScore score;
  // The solver is shared by all settings of a fold, so the current one has to be handed over
  // before each solve.
  solver.set_setting(param);
  std::vector<SparseVec> weights(fold.class_names.size());
  // The clock spans the solve alone; building the model and scoring stay out of the reported
  // seconds.
  const auto start = std::chrono::steady_clock::now();
  // Each class's weights are swapped into slot k, so the order in which classes finish does not
  // matter. The vector has its full size beforehand and is not resized meanwhile.
  solve_in_process(
      solver, classes, [] { return false; },
      [&](int, int k, SparseVec& w) { weights[k].swap(w); });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  score.seconds = took.count();
  for (const SparseVec& w : weights) score.weights += static_cast<int64_t>(w.size());

  const StaticModel model = model_from_class_weights(weights, fold.D, fold.class_names);
  const ScoringIndex index = make_scoring_index(model);
  BlockPredictor predictor = make_block_predictor(index, 5, param.num_thread);
  predictor.write_text = false;
  predictor.at = {1, 3, 5};
  // The model numbers classes within the fold, while the held-out labels are whole-file ids; this
  // map brings predictions into the same numbering.
  predictor.class_label = &fold.class_label;
  predictor.propensity = propensity;
  MetricSums sums = make_metric_sums(predictor.at);
  predict_block(predictor, fold.heldout, sums);
  score.metrics = metric_values(sums, propensity != nullptr);
  return score;
}

}  // namespace

GridScores run_grid(const TuneData& data, const TuneSplit& split,
                    const std::vector<TuneSetting>& grid, const TuneOptions& options,
                    bool with_propensity, const std::function<void(size_t)>& after_fit) {
  // Sized in full at the start because the loops fill it fold by fold, while its first index is
  // the setting.
  GridScores scores(grid.size(), std::vector<FoldScore>(split.runs));
  size_t done = 0;
  for (int f = 0; f < split.runs; ++f) {
    Fold fold = make_fold(data, split.part, f, options.tfidf, options.l2);
    if (fold.class_names.empty())
      refuse(InputErrorKind::content, "ostratune", "the training part of fold {} has no label",
             f + 1);
    InversePropensity propensity;
    if (with_propensity) {
      try {
        // Uses the fold's training counts and training row count only, so held-out labels do not
        // influence the propensities.
        propensity = make_inverse_propensity(fold.label_count, fold.train.N, 0.55, 1.5);
      } catch (const std::invalid_argument& e) {
        refuse(InputErrorKind::content, "ostratune", "PSP@5 on fold {}: {}", f + 1, e.what());
      }
    }
    // Must come before the solver and the class order are built, since both read these
    // process-wide sizes; each fold overwrites the previous fold's.
    describe_fold(fold);
    Param param;
    param.train = &fold.train;
    param.num_thread = options.threads;
    param.seed = options.seed;
    param.quiet = true;
    // The solver is given a pointer to param, and param points at fold.train, so both are declared
    // before it and outlive it.
    Vantrel solver(&param);
    const std::vector<int> classes =
        training_order(fold.train.labels, fold.train.N, Problem::K, {});
    for (size_t s = 0; s < grid.size(); ++s) {
      param.cost = grid[s].cost;
      param.lambda = grid[s].lambda;
      param.stop_eps = grid[s].stop_eps;
      scores[s][f] = fit_and_score(solver, param, classes, fold, with_propensity ? &propensity : nullptr);
      // Counts over all folds: 3 folds of 6 settings end at 18.
      after_fit(++done);
    }
  }
  return scores;
}

}  // namespace ostra
