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
// header's L of the training file, -1 for none.
std::vector<std::vector<int>> readTruth(const EvalOptions& o, long training_labels,
                                        LabelJoin& join) {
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
  return labels;
}

const char* g_stage = "evaluating";

void run(const EvalOptions& o) {
  LineSource predictions = open_input_file(o.predictions);
  LabelJoin join;
  TrainingWeights training = read_propensity_weights(o, join);
  const bool with_propensity = training.with_propensity;
  const InversePropensity& propensity = training.propensity;
  read_frequency_counts(o, join, training);
  FrequencyCounts* const by_frequency = training.by_frequency ? &*training.by_frequency : nullptr;
  const std::vector<std::vector<int>> truth = readTruth(o, training.header_labels, join);

  // Predicted text -> label id; a name the label-names file gives stands
  // for its index.
  std::unordered_map<std::string, std::string> index_of_name;
  if (!o.label_names.empty()) {
    const std::vector<std::string> names = read_names_file(o.label_names, "label names");
    for (size_t i = 0; i < names.size(); ++i) index_of_name.emplace(names[i], std::to_string(i));
  }
  const auto label_id = [&](std::string text) {
    if (!index_of_name.empty()) {
      const auto found = index_of_name.find(text);
      if (found == index_of_name.end()) return -1;
      text = found->second;
    }
    return join.find(text);
  };

  MetricSums sums = make_metric_sums(o.at);
  std::vector<int> ranked, distinct;
  char* begin;
  char* end;
  bool xc_format = false;
  size_t instance = 0;
  while (next_line(predictions, &begin, &end)) {
    if (predictions.line() == 1 && looks_like_xc_header(begin, end)) {
      xc_format = true;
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
          refuse_line(predictions, "prediction '{}' is not label:score",
                      line.substr(start, blank - start));
        ranked.push_back(label_id(line.substr(start, colon - start)));
      }
      start = blank + 1;
    }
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
}

}  // namespace

int run_ostraeval(int argc, char** argv) {
  return cli::run_program({"ostraeval", kUsage}, argc, argv, parseOptions, run, g_stage);
}

}  // namespace ostra
