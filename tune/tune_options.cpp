/*
 * Turns the command line of ostratune into one TuneOptions value, or refuses it with a usage
 * error. The parser starts from default lists, and a walker passes it each option; list options go
 * through helpers that split at commas, check each item's range and reject repeats. Rules that
 * involve several options are checked after the walk, so the order of options on the command line
 * does not matter. The metric names are kept in the order of the enum, which lets an index serve
 * as the metric in both directions.
 */
#include "tune/tune_options.h"

#include <climits>

#include "cli/values.h"
#include "data/text_split.h"

namespace ostra {

// The defaults quoted here are set elsewhere, the lists in parse_tune_options and the rest in
// TuneOptions, so a change to one needs the same change in this text.
const char kTuneUsage[] =
    "Usage: ostratune [options] TRAIN\n"
    "Chooses ostrafit's -c, -l and -e by cross-validation on a training file: trains every\n"
    "setting of the grid on each fold's training part, scores it on the fold's held-out\n"
    "part, and prints a table, the best setting and the ostrafit command that trains it.\n"
    "options:\n"
    "-c LIST : costs to try, comma-separated (default 0.05,0.3,2)\n"
    "-l LIST : L1 weights to try (default 0.01,0.3)\n"
    "-e LIST : early stops to try, \"none\" for none (default 0.003)\n"
    "--folds F : split into F folds, each held out once (default 3)\n"
    "--holdout FRACTION : one split instead, holding out FRACTION of the rows\n"
    "-s SEED : seed of the split and of every training (default 1)\n"
    "-n THREADS : training and scoring threads (default 1)\n"
    "--metric P@1|P@3|P@5|nDCG@5|PSP@5 : what the best setting is chosen by (default P@3)\n"
    "--from text|xc : the training file's format, as ostraprep reads it (default text)\n"
    "--labels FILE : two-file form of xc: TRAIN holds the features, FILE the labels\n"
    "--tfidf : tf-idf as ostraprep --tfidf, fitted on each fold's training part\n"
    "--l2 : rows divided by their L2 norm, as ostraprep --l2 (after --tfidf)\n"
    "--json FILE : write the table to FILE as JSON\n"
    "-p SECONDS : seconds between progress lines, 0 for none (default 5 when standard\n"
    "    error is a terminal, else 0)\n"
    "-h, --help : this text; --version : the version\n";

namespace {

// In TuneMetric's order, as --metric lists them.
constexpr const char* kMetricNames[] = {"P@1", "P@3", "P@5", "nDCG@5", "PSP@5"};

// The comma-separated items of a list option; an empty item is refused.
std::vector<std::string> list_items(const std::string& option, const std::string& text) {
  // Items are checked before any is parsed, so "0.1,,2" is reported as an empty item and not as a
  // bad number.
  std::vector<std::string> items = split_all(text, ',');
  for (const std::string& item : items)
    if (item.empty()) cli::refuse_usage(option + " has an empty item in \"" + text + "\"");
  return items;
}

// A value listed twice would only train its settings twice.
template <class T>
void refuse_repeat(const std::string& option, const std::vector<T>& values,
                   const std::string& item) {
  // Called after every push, so comparing the newest value with the earlier ones covers all pairs.
  // Values are compared, not spellings: 0.3 and 0.30 clash, and so do two entries of "none".
  // Writing i + 1 < size avoids wrapping below zero on an empty list.
  for (size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] == values.back()) cli::refuse_usage(option + " lists " + item + " twice");
}

// Items above 0 (-c) or of at least 0 (-l).
std::vector<double> number_list(const std::string& option, const std::string& text,
                                bool zero_allowed) {
  std::vector<double> values;
  for (const std::string& item : list_items(option, text)) {
    // A cost of 0 is refused, while an L1 weight of 0 is a valid setting.
    values.push_back(zero_allowed ? cli::finite_at_least(option, item, 0)
                                  : cli::finite_above(option, item, 0));
    refuse_repeat(option, values, item);
  }
  return values;
}

// Early stops above 0, or "none".
std::vector<std::optional<double>> stop_list(const std::string& option, const std::string& text) {
  std::vector<std::optional<double>> values;
  for (const std::string& item : list_items(option, text)) {
    // The explicit optional gives both branches a common type; "none" becomes an empty entry,
    // which is distinct from any number.
    values.push_back(item == "none" ? std::nullopt
                                    : std::optional<double>(cli::finite_above(option, item, 0)));
    refuse_repeat(option, values, item);
  }
  return values;
}

}  // namespace

// Indexes by the enum's value, so a metric added to TuneMetric needs its name at the same position
// in kMetricNames.
const char* metric_name(TuneMetric metric) { return kMetricNames[static_cast<int>(metric)]; }

TuneOptions parse_tune_options(int argc, char** argv) {
  TuneOptions o;
  // A list given on the command line replaces its default and does not extend it, since the
  // helpers return a new vector.
  o.costs = {0.05, 0.3, 2};
  o.lambdas = {0.01, 0.3};
  o.stops = {0.003};
  bool folds_given = false;
  // The callback answers true for an option it has taken and false for one it does not know.
  const std::vector<std::string> positional = cli::walk(argc, argv, [&](cli::Option& option) {
    const std::string& name = option.name();
    if (cli::take_data_form(option, o)) return true;
    if (option.is("-c")) {
      o.costs = number_list(name, option.value(), false);
    } else if (option.is("-l")) {
      o.lambdas = number_list(name, option.value(), true);
    } else if (option.is("-e")) {
      o.stops = stop_list(name, option.value());
    } else if (option.is("--folds")) {
      o.folds = static_cast<int>(cli::whole_number(name, option.value(), 2, 100));
      // Remembered separately because folds already holds 3, so its value cannot show whether the
      // option was given.
      folds_given = true;
    } else if (option.is("--holdout")) {
      // Kept as text because the message quotes it as typed. Together the two checks admit only
      // fractions strictly between 0 and 1.
      const std::string text = option.value();
      const double v = cli::finite_above(name, text, 0);
      if (v >= 1) cli::refuse_usage(name + " needs a fraction below 1, not \"" + text + "\"");
      o.holdout = v;
    } else if (option.is("-s")) {
      o.seed = static_cast<std::uint64_t>(cli::whole_number(name, option.value(), 0, LLONG_MAX));
    } else if (option.is("-n")) {
      o.threads = cli::thread_count(name, option.value());
    } else if (option.is("--metric")) {
      // The position in this list is cast to TuneMetric, so it must keep the order of the enum and
      // of kMetricNames.
      o.metric = static_cast<TuneMetric>(cli::choice(name, option.value(),
                                                     {"P@1", "P@3", "P@5", "nDCG@5", "PSP@5"}));
    } else if (option.is("--tfidf")) {
      o.tfidf = true;
    } else if (option.is("--l2")) {
      o.l2 = true;
    } else if (option.is("--json")) {
      o.json_path = option.value();
    } else if (option.is("-p")) {
      // Negative values are refused, so -1 in progress_seconds can only mean that the option was
      // not given.
      o.progress_seconds = cli::number_from(name, option.value(), 0, 86400);
    } else {
      return false;
    }
    return true;
  });
  if (folds_given && o.holdout) cli::refuse_usage("--folds and --holdout exclude each other");
  cli::check_data_form(o);
  // Must precede the access to positional[0], which needs exactly one argument to be there.
  cli::expect_positional(positional, 1, "a training file");
  o.train_path = positional[0];
  return o;
}

}  // namespace ostra
