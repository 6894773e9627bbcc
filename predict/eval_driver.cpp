// The evaluation program. The true labels are read first, into a
// dictionary of their own, and joined by name to the propensity file's and
// the label counts file's (label_join.h), as ostrapredict joins them, so
// that the metrics are the same; each predicted label is then looked up in
// the joint numbering by its text: a class name in the names format, a
// label index in the xc format (whose labels, for a model trained on a file
// ostraprep converted from the XC form, are those indices' names). A
// prediction the truth never names is a miss.
#include "predict/eval_driver.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "data/distinct_classes.h"
#include "predict/label_join.h"
#include "predict/label_frequency.h"
#include "predict/metrics_output.h"
#include "predict/label_space.h"
#include "data/names_file.h"
#include "input/input_file.h"
#include "io/error.h"
#include "predict/metrics.h"
#include "predict/predict_options.h"
#include "data/problem.h"
#include "predict/propensity_file.h"
#include "data/xc_header.h"
#include "input/data_source.h"
#include "io/standard_streams.h"

namespace ostra {

namespace {

const char kUsage[] =
    "ostraeval [options] predictions truth\n"
    "\treport P@k, nDCG@k, PSP@k, PSnDCG@k, R@k of a predictions file (names or xc format, as\n"
    "\tostrapredict -o writes them) against the true labels of a data file\n"
    "\t-k, --top K            the first K predictions of each line count (default: all)\n"
    "\t-a, --at LIST          metric cut-offs, comma-separated (default 1,3,5; each at most -k)\n"
    "\t-p, --propensity FILE  training data file whose labels give the propensities\n"
    "\t    --psp-a A          propensity constant A (default 0.55)\n"
    "\t    --psp-b B          propensity constant B (default 1.5)\n"
    "\t    --from text|xc     the truth's form: ours (default) or XC, as ostrapredict --from\n"
    "\t    --labels FILE      two-file XC form: truth holds the features, FILE the labels\n"
    "\t    --label-names FILE the predictions name labels by this file (line i names index i)\n"
    "\t    --by-frequency [B] also a table of the test labels in B buckets (default 5) by\n"
    "\t                       training frequency (from --propensity or --label-counts)\n"
    "\t    --label-counts FILE  the training frequencies as lines \"name count\"\n"
    "\t    --json             the metrics (and the table) as one JSON object\n";

struct EvalOptions : DataAndMetricOptions {
  std::string predictions;
  std::string truth;
  int k = 0;  // 0: every prediction of a line
};

EvalOptions parseOptions(int argc, char** argv) {
  EvalOptions o;
  const std::vector<std::string> positional = cli::walk(argc, argv, [&](cli::Option& option) {
    if (parse_data_and_metric_option(option, o)) return true;
    if (!option.is("-k", "--top")) return false;
    o.k = static_cast<int>(cli::positive(option.name(), option.value(), 1000000));
    return true;
  });
  cli::expect_positional(positional, 2, "a predictions file and a truth file");
  cli::check_data_form(o);
  o.predictions = positional[0];
  o.truth = positional[1];
  check_frequency_options(o);
  cli::settle_cut_offs(o.at, o.k, true);
  return o;
}

// Every instance's true labels, read into a dictionary of their own and
// then joined to the training files' by name. training_labels: the XC
// header's L of the training file, -1 for none. names: the truth's label
// names.
std::vector<std::vector<int>> readTruth(const EvalOptions& o, long training_labels, LabelJoin& join,
                                        std::vector<std::string>& names) {
  std::vector<std::vector<int>> labels;
  ClassDictionary classes;
  DataSource source(o.truth, o.from_xc, o.labels_path, "", false, classes);
  refuse_other_label_space(o.truth, source.labels_in_header(), o.propensity, training_labels);
  Problem block;
  while (source.read_block(block, 100000) > 0) {
    for (std::vector<int>& y : block.labels) labels.push_back(std::move(y));
    block = Problem();
  }
  join.add_test_names(classes.names);
  join.to_joint(labels);
  names = std::move(classes.names);
  return labels;
}

const char kOrder[] = "ostraeval reads the predictions file first, then the truth";

// Whether the first line of path reads as a data file's, not as predictions:
// its first token a list of labels (no colon) or the XC form's header of
// three numbers.
bool starts_like_data(const std::string& path) {
  try {
    LineSource in = open_input_file(path);
    char* begin;
    char* end;
    if (!next_line(in, &begin, &end)) return false;
    const std::string line(begin, end);
    std::istringstream tokens(line);
    std::string first, word;
    if (!(tokens >> first)) return false;
    int count = 1;
    while (tokens >> word) ++count;
    // Two numbers alone are the header of an xc predictions file.
    return first.find(':') == std::string::npos &&
           !(count == 2 && looks_like_xc_header(begin, end));
  } catch (const InputError&) {
    return false;
  }
}

// The truth, with a hint at the order when it fails to read and the
// predictions file reads as a data file.
std::vector<std::vector<int>> readTruthOrHint(const EvalOptions& o, long training_labels,
                                              LabelJoin& join, std::vector<std::string>& names) {
  try {
    return readTruth(o, training_labels, join, names);
  } catch (const InputError& e) {
    if (e.kind != InputErrorKind::content || !starts_like_data(o.predictions)) throw;
    throw InputError(e.kind, fmt::format("{} ({}: are the two swapped?)", e.what(), kOrder));
  }
}

const char* g_stage = "evaluating";

// The warnings of predictions whose figures mislead: labels the truth cannot
// hold, no predicted label in the truth's label space, lines shorter than
// the deepest cut-off.
void warn_of_the_predictions(const EvalOptions& o, bool xc_format,
                             const std::vector<std::string>& truth_names, long long predicted,
                             long long known, long long short_lines, size_t lines, int deepest) {
  if (const std::string name = first_non_index(truth_names); xc_format && !name.empty())
    std::cerr << fmt::format(
        "warning: {} names labels that are not label indices (such as '{}'), which an xc "
        "predictions file cannot name: for a model with such class names ostrapredict -f xc "
        "writes class numbers, not label indices; evaluate its -f names output\n",
        o.truth, name);
  if (predicted > 0 && known == 0)
    std::cerr << fmt::format(
        "warning: none of the {} predicted labels of {} is a label of {}{}: {}\n", predicted,
        o.predictions, o.truth, o.propensity.empty() ? "" : " or of " + o.propensity,
        o.label_names.empty()
            ? "are they of another label space, or named by a label names file (--label-names)?"
            : "are they of another label space, or does --label-names " + o.label_names +
                  " not name them?");
  if (short_lines > 0)
    std::cerr << fmt::format(
        "warning: {}: {} of {} lines hold fewer than {} predictions, the deepest cut-off; the "
        "metrics at {} count each missing one as a miss\n",
        o.predictions, short_lines, lines, deepest, deepest);
}

void run(const EvalOptions& o) {
  LineSource predictions = open_input_file(o.predictions);
  LabelJoin join;
  TrainingWeights training = read_propensity_weights(o, join);
  const bool with_propensity = training.with_propensity;
  const InversePropensity& propensity = training.propensity;
  read_frequency_counts(o, join, training);
  FrequencyCounts* const by_frequency = training.by_frequency ? &*training.by_frequency : nullptr;
  std::vector<std::string> truth_names;
  const std::vector<std::vector<int>> truth =
      readTruthOrHint(o, training.header_labels, join, truth_names);

  // Predicted text -> label id; a name the label-names file gives stands
  // for its index.
  std::unordered_map<std::string, std::string> index_of_name;
  if (!o.label_names.empty()) {
    const std::vector<std::string> names = read_label_names(o.label_names);
    for (size_t i = 0; i < names.size(); ++i) index_of_name.emplace(names[i], std::to_string(i));
  }
  const auto label_id = [&](std::string text) {
    if (!o.label_names.empty()) {
      const auto found = index_of_name.find(text);
      if (found == index_of_name.end()) return -1;
      text = found->second;
    }
    return join.find(text);
  };

  const int deepest = o.at.empty() ? 0 : *std::max_element(o.at.begin(), o.at.end());
  MetricSums sums = make_metric_sums(o.at);
  std::vector<int> ranked, distinct;
  char* begin;
  char* end;
  bool xc_format = false;
  size_t instance = 0;
  long long predicted = 0, known = 0;  // predictions, and those naming a label of the truth
  long long short_lines = 0;           // lines with fewer predictions than the deepest cut-off
  while (next_line(predictions, &begin, &end)) {
    if (predictions.line() == 1 && looks_like_xc_header(begin, end)) {
      xc_format = true;
      if (!o.label_names.empty())
        refuse(InputErrorKind::usage, o.predictions,
               "an xc predictions file names labels by their indices; --label-names {} maps the "
               "names of a names-format file (ostrapredict --label-names -o) back to them",
               o.label_names);
      continue;
    }
    if (instance == truth.size())
      refuse_line(predictions, "more prediction lines than the {} instances of {}", truth.size(),
                  o.truth);
    // A tab starts the explanation field of the names format.
    std::string line(begin, end);
    if (const size_t tab = line.find('\t'); tab != std::string::npos) line.resize(tab);
    ranked.clear();
    for (size_t start = 0; start < line.size();) {
      size_t blank = line.find(' ', start);
      if (blank == std::string::npos) blank = line.size();
      if (blank > start) {
        if (o.k > 0 && static_cast<int>(ranked.size()) == o.k) break;
        // The score follows the last colon; a name may hold colons itself.
        const size_t colon = line.rfind(':', blank - 1);
        if (colon == std::string::npos || colon < start)
          refuse_line(predictions, "prediction '{}' is not label:score{}",
                      line.substr(start, blank - start),
                      instance == 0 ? fmt::format(" ({}: is it a data file?)", kOrder) : "");
        ranked.push_back(label_id(line.substr(start, colon - start)));
        if (ranked.back() >= 0) ++known;
      }
      start = blank + 1;
    }
    predicted += static_cast<long long>(ranked.size());
    if (static_cast<int>(ranked.size()) < deepest) ++short_lines;
    distinct = truth[instance++];
    make_distinct(distinct);
    add_instance(sums, ranked, distinct, with_propensity ? &propensity : nullptr);
    if (by_frequency)
      add_frequency_instance(*by_frequency, ranked.data(), static_cast<int>(ranked.size()),
                             distinct);
  }
  if (instance < truth.size())
    refuse(InputErrorKind::content, o.predictions,
           "{} prediction lines{}, while {} holds {} instances", instance,
           xc_format ? " after the header" : "", o.truth, truth.size());
  print_metrics(std::cout, o, sums, with_propensity, by_frequency, o.truth);
  warn_of_the_predictions(o, xc_format, truth_names, predicted, known, short_lines, instance,
                          deepest);
  finish_standard_output();
}

}  // namespace

int run_ostraeval(int argc, char** argv) {
  return cli::run_program({"ostraeval", kUsage}, argc, argv, parseOptions, run, g_stage);
}

}  // namespace ostra
