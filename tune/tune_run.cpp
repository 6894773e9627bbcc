/*
 * Runs a whole tuning session: it checks the output path, reads the data, splits it, trains each
 * setting of the grid on each split, then reports the scores. Control enters at run_ostratune,
 * which hands the option parser and run to the shared command-line driver. The scores are
 * condensed into one summary per setting, and the index of the best one goes to both the JSON and
 * the printed report. Results go to standard output, while progress and timing go to standard
 * error, so redirecting the results keeps them separate.
 */
#include "tune/tune_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "cli/command_line.h"
#include "io/error.h"
#include "io/file_identity.h"
#include "tune/grid_run.h"
#include "tune/tune_data.h"
#include "tune/tune_options.h"
#include "tune/tune_report.h"

namespace ostra {

namespace {

// "95 s" or "4 min 10 s".
std::string duration(double seconds) {
  char text[64];
  // Rounding comes before the split into minutes, so 59.6 becomes 60 and prints as "1 min 0 s",
  // not "60 s".
  const long s = static_cast<long>(seconds + 0.5);
  if (s < 60)
    std::snprintf(text, sizeof text, "%ld s", s);
  else
    std::snprintf(text, sizeof text, "%ld min %ld s", s / 60, s % 60);
  return text;
}

// A progress line at most every `every` seconds, between fits.
class ProgressLines {
 public:
  ProgressLines(double every, size_t total) : every_(every), total_(total) {}
  void operator()(size_t done) {
    // A zero interval turns the lines off; the last fit gets none because run prints its own
    // closing line.
    if (every_ <= 0 || done == total_) return;
    const double elapsed = since(start_);
    if (since(last_) < every_) return;
    last_ = std::chrono::steady_clock::now();
    // Assumes the remaining fits take the average time so far: 10 of 40 done in 20 s gives 60 s
    // left.
    const double left = elapsed / static_cast<double>(done) * static_cast<double>(total_ - done);
    std::cerr << "ostratune: " << done << " of " << total_ << " fits done, "
              << duration(elapsed) << ", about " << duration(left) << " left" << std::endl;
  }

 private:
  static double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
  double every_;
  size_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

void refuse_overlaps(const TuneOptions& o) {
  if (o.json_path.empty()) return;
  const std::vector<ReadPath> reads = {{o.train_path}, {o.labels_path}};
  if (find_overwritten_input(o.json_path, reads).how != Overlap::none)
    refuse(InputErrorKind::usage, "ostratune", "{} is both read and written; give --json another name",
           o.json_path);
}

const char* g_stage = "starting";

void run(TuneOptions& o) {
  refuse_overlaps(o);
  // A negative value means no choice was made: a line every 5 s on a terminal, none when standard
  // error is redirected.
  if (o.progress_seconds < 0) o.progress_seconds = isatty(STDERR_FILENO) ? 5.0 : 0.0;
  const auto start = std::chrono::steady_clock::now();
  g_stage = "reading the training file";
  const TuneData data = read_tune_data(o);
  const TuneSplit split = make_split(o, data.rows.size());
  const std::vector<TuneSetting> grid = tune_grid(o);
  const size_t fits = grid.size() * static_cast<size_t>(split.runs);
  std::cerr << "ostratune: " << data.rows.size() << " rows, " << data.label_names.size()
            << " labels; " << split.runs << (o.holdout ? " held-out part" : " folds") << " x "
            << grid.size() << " settings = " << fits << " fits on " << o.threads
            << (o.threads == 1 ? " thread" : " threads") << std::endl;
  ProgressLines progress(o.progress_seconds, fits);
  g_stage = "training the grid";
  // std::ref keeps the time of the last line in this one object rather than in copies.
  const GridScores scores =
      run_grid(data, split, grid, o, o.metric == TuneMetric::psp5, std::ref(progress));
  const std::vector<SettingSummary> summary = summarise(grid, scores, o.metric);
  const size_t best = best_setting(summary);
  g_stage = "writing the table";
  // Written before the table, so if this throws, no results have been printed.
  if (!o.json_path.empty()) write_json(o.json_path, o, grid, scores, summary, best, data.rows.size());
  print_table(std::cout, summary, o, split.runs);
  print_best(std::cout, summary, best, o, split.runs);
  std::cout << std::flush;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cerr << "ostratune: " << fits << " fits in " << duration(seconds) << std::endl;
}

}  // namespace

int run_ostratune(int argc, char** argv) {
  return cli::run_program({"ostratune", kTuneUsage}, argc, argv, parse_tune_options, run, g_stage);
}

}  // namespace ostra
