// The command line of ostrapredict; see predict_options.h.
#include "predict/predict_options.h"

#include <climits>
#include <optional>

#include "cli/values.h"

namespace ostra {

namespace {

const char kUsage[] =
    "ostrapredict [options] data model\n"
    "\twrite each instance's top-k classes; report P@k, nDCG@k, PSP@k, PSnDCG@k, R@k\n"
    "\t-k, --top K            predictions per instance (default 5)\n"
    "\t-t, --threads T        scoring threads (default: the cores this process may use)\n"
    "\t-o, --output FILE      write the predictions to FILE (- for standard output)\n"
    "\t-f, --format names|xc  names: name:score pairs; xc: a line \"N K\", then index:score pairs\n"
    "\t-a, --at LIST          metric cut-offs, comma-separated (default 1,3,5; each at most -k)\n"
    "\t-p, --propensity FILE  training data file whose labels give the propensities\n"
    "\t    --psp-a A          propensity constant A (default 0.55)\n"
    "\t    --psp-b B          propensity constant B (default 1.5)\n"
    "\t    --block N          instances read and scored at a time (default 100000, fewer for large "
    "-k)\n"
    "\t    --from text|xc     the data's form: ours (default) or XC (header \"N D L\", 0-based), "
    "read as ostraprep reads it\n"
    "\t    --labels FILE      two-file XC form: data holds the features, FILE the labels\n"
    "\t    --apply FILE       apply a transform saved by ostraprep --save to the data\n"
    "\t    --num-labels L     the label count L of the xc header (default: the data's XC header, "
    "else the largest index + 1)\n"
    "\t    --label-names FILE names format: line i (from 0) names label index i\n"
    "\t    --threshold T      keep every class scoring at least T, at most -k (-k 0: no limit)\n"
    "\t    --explain N        names format: after each line, the N features adding most to each "
    "class\n"
    "\t    --feature-names FILE  with --explain: line j (from 1) names feature j\n"
    "\t    --by-frequency [B] also a table of the test labels in B buckets (default 5) by\n"
    "\t                       training frequency (from --propensity or --label-counts)\n"
    "\t    --label-counts FILE  the training frequencies as lines \"name count\"\n"
    "\t    --json             the metrics (and the table) as one JSON object\n";

}  // namespace

// Offers the option to the shared groups one after another, and the first to take it ends the
// search. Only label_names is offered to the names-file reader here, so --feature-names comes back
// false and is left to parse_predict_options. False means not taken, which lets a caller add
// options of its own.
bool parse_data_and_metric_option(cli::Option& option, DataAndMetricOptions& o) {
  if (cli::take_data_form(option, o) || cli::take_metric_option(option, o) ||
      cli::take_names_file(option, o, cli::label_names))
    return true;
  if (option.is("--by-frequency")) {
    // The number is optional: a bare --by-frequency means 5 buckets, while a given one goes
    // through cli::positive with 1000 as its bound. An option that was given thus leaves a value
    // above 0, and 0 can stand for not asked.
    const std::optional<std::string> buckets = option.optional_number();
    o.by_frequency = buckets ? static_cast<int>(cli::positive(option.name(), *buckets, 1000)) : 5;
  } else if (option.is("--label-counts")) {
    o.label_counts = option.value();
  } else if (option.is("--json")) {
    o.json = true;
  } else {
    return false;
  }
  return true;
}

void check_frequency_options(const DataAndMetricOptions& o) {
  // Either source is enough, and having both is accepted too: read_frequency_counts then takes the
  // label counts file.
  if (o.by_frequency > 0 && o.propensity.empty() && o.label_counts.empty())
    cli::refuse_usage(
        "--by-frequency needs the training labels' counts: --propensity TRAIN or "
        "--label-counts FILE");
  // Without buckets read_frequency_counts returns before it opens the counts file, so the option
  // alone would have no effect.
  if (!o.label_counts.empty() && o.by_frequency == 0)
    cli::refuse_usage("--label-counts gives the counts of --by-frequency");
}

const char* predict_usage() { return kUsage; }

// Works in two passes. The lambda given to cli::walk only stores values, and the checks that
// involve several options run after the walk, so the order on the command line does not matter:
// "-k 0 --threshold 0.5" and "--threshold 0.5 -k 0" give the same result. A new rule that ties two
// options together belongs after the walk.
PredictOptions parse_predict_options(int argc, char** argv) {
  PredictOptions o;
  bool k_given = false;
  std::string k_option;
  const std::vector<std::string> positional = cli::walk(argc, argv, [&](cli::Option& option) {
    const std::string& name = option.name();
    // The shared options are tried first; the chain below sees only what they did not take.
    if (parse_data_and_metric_option(option, o)) return true;
    if (option.is("-k", "--top")) {
      // The comparison is on the text, so only a plain "0" goes around cli::positive; any other
      // spelling is judged there.
      const std::string text = option.value();
      // 0 (no limit) only with --threshold, checked below.
      o.k = text == "0" ? 0 : static_cast<int>(cli::positive(name, text, 1000000));
      // Kept for the check after the walk, where a refused 0 has to be reported under the option's
      // name. k_given lets settle_cut_offs tell a -k 5 that was asked for from the default 5.
      k_option = name;
      k_given = true;
    } else if (option.is("-t", "--threads")) {
      o.threads = cli::thread_count(name, option.value());
    } else if (option.is("-o", "--output")) {
      o.output = option.value();
      // An empty output means metrics only, so an empty file name must not get through as if -o
      // had not been given.
      if (o.output.empty()) cli::refuse_usage(name + " needs a file name");
    } else if (option.is("-f", "--format")) {
      // cli::choice gives the position in the list, so "names" is 0 and "xc" is 1; reordering the
      // list would swap the formats.
      o.xc_format = cli::choice(name, option.value(), {"names", "xc"}) == 1;
    } else if (option.is("--block")) {
      o.block = cli::positive(name, option.value(), 100000000);
    } else if (option.is("--apply")) {
      o.apply = option.value();
    } else if (option.is("--num-labels")) {
      o.num_labels = cli::positive(name, option.value(), INT_MAX);
    } else if (option.is("--threshold")) {
      o.threshold = cli::finite(name, option.value());
      // A flag of its own is needed because 0 is a usable threshold and also the field's default.
      o.with_threshold = true;
    } else if (option.is("--explain")) {
      o.explain = static_cast<int>(cli::positive(name, option.value(), 1000000));
    } else if (!cli::take_names_file(option, o, cli::feature_names)) {
      return false;
    }
    return true;
  });
  // Must come before the two positionals are indexed below.
  cli::expect_positional(positional, 2, "a data file and a model");
  o.data = positional[0];
  o.model = positional[1];
  // Without a threshold 0 is refused as before it had a meaning.
  if (o.k == 0 && !o.with_threshold) cli::positive(k_option, "0", 1000000);
  cli::check_data_form(o);
  // num_labels is 0 unless the option was given. This check and the two after it refuse options
  // that shape text which the chosen format, or a run without -o, does not write.
  if (o.num_labels > 0 && (!o.xc_format || o.output.empty()))
    cli::refuse_usage("--num-labels sets the header of -f xc output (-o)");
  if (!o.label_names.empty() && (o.xc_format || o.output.empty()))
    cli::refuse_usage("--label-names names the labels of -f names output (-o)");
  if (o.explain > 0 && (o.xc_format || o.output.empty()))
    cli::refuse_usage("--explain adds a field to -f names output (-o)");
  // Looks at explain rather than at the format: the check above has already tied --explain to
  // names output with -o.
  if (!o.feature_names.empty() && o.explain == 0)
    cli::refuse_usage("--feature-names names the features of --explain");
  check_frequency_options(o);
  // Comes last because the cut-offs depend on the final k, including a 0 that the threshold check
  // has let through.
  cli::settle_cut_offs(o.at, o.k, k_given);
  return o;
}

}  // namespace ostra
