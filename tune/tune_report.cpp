/*
 * Condenses the scores of a grid run into one summary per setting, picks the best and reports the
 * result as a text table, as commands to run, and as JSON. The grid, the scores and the summaries
 * are parallel, so one index means the same setting in each of them. Summaries come first, the
 * best index is chosen from them, and the printing and JSON functions take both as input. Numbers
 * inside options and JSON go through one shortest-form writer, while the table rounds to fixed
 * columns. The text report and the JSON take their commands from the same function, so they agree.
 */
#include "tune/tune_report.h"
#include "io/json_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "io/output_file.h"
#include "prep/shortest_double.h"

namespace ostra {

std::vector<SettingSummary> summarise(const std::vector<TuneSetting>& grid,
                                      const GridScores& scores, TuneMetric metric) {
  std::vector<SettingSummary> summary;
  for (size_t s = 0; s < grid.size(); ++s) {
    SettingSummary row;
    row.setting = grid[s];
    const std::vector<FoldScore>& folds = scores[s];
    const double n = static_cast<double>(folds.size());
    for (const FoldScore& f : folds) {
      // Each fold adds its share, already divided by n, so the sums are the means when the loop
      // ends. All folds weigh the same, whatever their number of rows.
      row.mean += f.value(metric_name(metric)) / n;
      row.p1 += f.value("P@1") / n;
      row.p3 += f.value("P@3") / n;
      row.p5 += f.value("P@5") / n;
      row.seconds += f.seconds / n;
      row.weights += static_cast<double>(f.weights) / n;
    }
    // The sample standard deviation divides by n - 1, which would be 0 for a single held-out part.
    // It needs the finished mean, hence a second loop. Scores 0.5, 0.6 and 0.7 have mean 0.6 and
    // squares 0.02, so the spread is sqrt(0.02 / 2) = 0.1.
    if (folds.size() > 1) {
      double squares = 0;
      for (const FoldScore& f : folds) {
        const double d = f.value(metric_name(metric)) - row.mean;
        squares += d * d;
      }
      row.spread = std::sqrt(squares / (n - 1));
    }
    summary.push_back(row);
  }
  return summary;
}

// Equal means are decided by the fewer weights, and if those are equal too the earlier setting
// stays, because both comparisons are strict. An empty summary also gives 0, so the caller must
// have at least one setting before using the index.
size_t best_setting(const std::vector<SettingSummary>& summary) {
  size_t best = 0;
  for (size_t s = 1; s < summary.size(); ++s)
    if (summary[s].mean > summary[best].mean ||
        (summary[s].mean == summary[best].mean && summary[s].weights < summary[best].weights))
      best = s;
  return best;
}

std::string number_text(double v) {
  char text[40];
  // The writer returns the length, which sets the string's end, so no terminating zero is needed.
  return std::string(text, shortest_double::write(text, v));
}

namespace {

// The word as a shell reads it back: quoted unless it is plainly safe.
std::string shell_word(const std::string& word) {
  // An empty word is not plain: it has to appear as '' or the shell would drop the argument.
  bool plain = !word.empty();
  for (const char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string("_./-=:,+@%").find(c) !=
                                                             std::string::npos))
      plain = false;
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "train" of ".../train.xc": the prepared file is named after the input.
std::string stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos
                                     ? 0
                                     : path.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  // Only the last extension goes, so b.tar.gz gives b.tar. A dot in first place is kept, so .rows
  // stays whole, and a path ending in a slash falls back to "train".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::string("train") : name;
}

std::string setting_options(const TuneSetting& s) {
  std::string text = "-c " + number_text(s.cost) + " -l " + number_text(s.lambda);
  // Without an early stop the option is left out altogether; the word "none" belongs to the table
  // and to ostratune's own -e.
  if (s.stop_eps) text += " -e " + number_text(*s.stop_eps);
  return text;
}

std::string stop_text(const TuneSetting& s) {
  return s.stop_eps ? number_text(*s.stop_eps) : std::string("none");
}

}  // namespace

// Gives one command when the training file can go to ostrafit as it stands, and two when it must
// be converted or transformed first. The second then reads the file the first one writes.
std::vector<std::string> training_commands(const TuneOptions& o, const TuneSetting& setting) {
  std::vector<std::string> commands;
  std::string train = shell_word(o.train_path);
  if (o.from_xc || o.tfidf || o.l2) {
    std::string prep = "ostraprep";
    if (o.from_xc) prep += " --from xc";
    if (!o.labels_path.empty()) prep += " --labels " + shell_word(o.labels_path);
    if (o.tfidf) prep += " --tfidf";
    if (o.l2) prep += " --l2";
    // The stem has no directory, so for data/train.xc the outputs are train.prep.txt and
    // train.transform in the directory where the command is run.
    const std::string prepared = shell_word(stem(o.train_path) + ".prep.txt");
    // Saved only when tf-idf or the norm is used; a mere format conversion has no transform to
    // keep.
    if (o.tfidf || o.l2) prep += " --save " + shell_word(stem(o.train_path) + ".transform");
    commands.push_back(prep + " " + train + " " + prepared);
    train = prepared;
  }
  // Seeded as every fit of the grid was, so the model repeats itself.
  commands.push_back("ostrafit -n " + std::to_string(o.threads) + " -s " + std::to_string(o.seed) +
                     " " + setting_options(setting) + " " + train + " model");
  return commands;
}

void print_table(std::ostream& out, const std::vector<SettingSummary>& summary,
                 const TuneOptions& o, int runs) {
  const std::string metric = metric_name(o.metric);
  char line[256];
  // The header uses the same column widths as the rows below, so both formats must change
  // together. With a single run the spread's heading is blank but its column remains, which keeps
  // the later columns aligned.
  std::snprintf(line, sizeof line, "%-8s %-8s %-6s %8s %7s %7s %7s %7s %8s %10s\n", "-c", "-l",
                "-e", metric.c_str(), runs > 1 ? "+-sd" : "", "P@1", "P@3", "P@5", "train s",
                "weights");
  out << line;
  for (const SettingSummary& s : summary) {
    // The strings behind these c_str() pointers are temporaries that live until the call ends, so
    // they must be made within it.
    std::snprintf(line, sizeof line, "%-8s %-8s %-6s %8.4f %7.4f %7.4f %7.4f %7.4f %8.2f %10.0f\n",
                  number_text(s.setting.cost).c_str(), number_text(s.setting.lambda).c_str(),
                  stop_text(s.setting).c_str(), s.mean, s.spread, s.p1, s.p3, s.p5, s.seconds,
                  s.weights);
    out << line;
  }
}

void print_best(std::ostream& out, const std::vector<SettingSummary>& summary, size_t best,
                const TuneOptions& o, int runs) {
  const SettingSummary& s = summary[best];
  char figure[128];
  std::snprintf(figure, sizeof figure, "%.4f +- %.4f", s.mean, s.spread);
  out << "best by " << metric_name(o.metric) << ": " << setting_options(s.setting) << " ("
      << figure << " over " << runs << (runs == 1 ? " held-out part" : " folds") << ")\n"
      << "to train it on the whole file:\n";
  for (const std::string& command : training_commands(o, s.setting)) out << "  " << command << "\n";
}

namespace {

// Returns the fields without braces, because callers put them at the start of an object and one of
// them adds more fields. No early stop is written as null, so "e" is present in every setting.
std::string json_setting(const TuneSetting& s) {
  return "\"c\": " + number_text(s.cost) + ", \"l\": " + number_text(s.lambda) +
         ", \"e\": " + (s.stop_eps ? number_text(*s.stop_eps) : std::string("null"));
}

}  // namespace

// Builds the whole document as one string before the output is opened. Top-level fields describe
// the run, "settings" holds the means with the per-fold figures nested inside, and "best" repeats
// the chosen setting with its commands. Every string value goes through json_string, so quotes in
// a path do not break the syntax.
void write_json(const std::string& path, const TuneOptions& o,
                const std::vector<TuneSetting>& grid, const GridScores& scores,
                const std::vector<SettingSummary>& summary, size_t best, size_t rows) {
  std::string text = "{\n  \"train\": " + json_string(o.train_path) +
                     ",\n  \"rows\": " + std::to_string(rows) + ",\n  \"split\": ";
  text += o.holdout ? "{\"holdout\": " + number_text(*o.holdout) + "}"
                    : "{\"folds\": " + std::to_string(o.folds) + "}";
  text += ",\n  \"seed\": " + std::to_string(o.seed) + ",\n  \"threads\": " +
          std::to_string(o.threads) + ",\n  \"tfidf\": " + (o.tfidf ? "true" : "false") +
          ",\n  \"l2\": " + (o.l2 ? "true" : "false") + ",\n  \"metric\": " +
          json_string(metric_name(o.metric)) + ",\n  \"settings\": [";
  for (size_t s = 0; s < grid.size(); ++s) {
    const SettingSummary& row = summary[s];
    // The comma goes before each element except the first, so none trails at the end; the folds,
    // metrics and commands follow the same scheme.
    text += std::string(s == 0 ? "" : ",") + "\n    {" + json_setting(grid[s]) +
            ", \"mean\": " + number_text(row.mean) + ", \"sd\": " + number_text(row.spread) +
            ", \"P@1\": " + number_text(row.p1) + ", \"P@3\": " + number_text(row.p3) +
            ", \"P@5\": " + number_text(row.p5) + ", \"seconds\": " + number_text(row.seconds) +
            ", \"weights\": " + number_text(row.weights) + ",\n     \"folds\": [";
    for (size_t f = 0; f < scores[s].size(); ++f) {
      const FoldScore& fold = scores[s][f];
      text += std::string(f == 0 ? "" : ", ") + "{\"seconds\": " + number_text(fold.seconds) +
              ", \"weights\": " + std::to_string(fold.weights);
      // Writes whatever metrics the fold has, so the PSP figures appear here only when
      // propensities were used.
      for (const MetricValue& m : fold.metrics)
        text += ", " + json_string(m.name) + ": " + number_text(m.value);
      text += "}";
    }
    text += "]}";
  }
  text += "\n  ],\n  \"best\": {" + json_setting(grid[best]) + ", \"commands\": [";
  const std::vector<std::string> commands = training_commands(o, grid[best]);
  for (size_t c = 0; c < commands.size(); ++c)
    text += std::string(c == 0 ? "" : ", ") + json_string(commands[c]);
  text += "]}\n}\n";
  OutputFile out(path);
  out.write(text);
  // Reached only if the write did not throw, so a failed write is not committed.
  out.commit();
}

}  // namespace ostra
