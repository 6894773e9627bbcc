// The command line of ostrapredict; see predict_options.h.
#include "predict/predict_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "predict/command_line.h"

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

long parse_positive(const std::string& option, const std::string& text, long limit) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || v < 1 || v > limit)
    throw std::invalid_argument(option + " needs a whole number from 1 to " +
                                std::to_string(limit) + ", not \"" + text + "\"");
  return v;
}

double parse_finite(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !(v == v) ||
      v - v != 0)
    throw std::invalid_argument(option + " needs a finite number, not \"" + text + "\"");
  return v;
}

std::vector<int> parse_cut_offs(const std::string& option, const std::string& text) {
  std::vector<int> at;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const int a =
        static_cast<int>(parse_positive(option, text.substr(start, comma - start), 1000000));
    // A cut-off given twice is reported once, where it first stands.
    if (std::find(at.begin(), at.end(), a) == at.end()) at.push_back(a);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return at;
}

bool parse_data_and_metric_option(const std::string& arg, const OptionValue& value,
                                  DataAndMetricOptions& o) {
  if (arg == "-a" || arg == "--at") {
    o.at = parse_cut_offs(arg, value());
  } else if (arg == "-p" || arg == "--propensity") {
    o.propensity = value();
  } else if (arg == "--psp-a") {
    o.psp_a = parse_finite(arg, value());
  } else if (arg == "--psp-b") {
    o.psp_b = parse_finite(arg, value());
  } else if (arg == "--from") {
    const std::string f = value();
    if (f != "text" && f != "xc")
      throw std::invalid_argument(arg + " is text or xc, not \"" + f + "\"");
    o.from_xc = f == "xc";
  } else if (arg == "--labels") {
    o.labels_path = value();
  } else if (arg == "--label-names") {
    o.label_names = value();
  } else if (arg == "--by-frequency") {
    o.by_frequency =
        value.next_is_number() ? static_cast<int>(parse_positive(arg, value(), 1000)) : 5;
  } else if (arg == "--label-counts") {
    o.label_counts = value();
  } else if (arg == "--json") {
    o.json = true;
  } else {
    return false;
  }
  return true;
}

void check_frequency_options(const DataAndMetricOptions& o) {
  if (o.by_frequency > 0 && o.propensity.empty() && o.label_counts.empty())
    throw std::invalid_argument(
        "--by-frequency needs the training labels' counts: --propensity TRAIN or "
        "--label-counts FILE");
  if (!o.label_counts.empty() && o.by_frequency == 0)
    throw std::invalid_argument("--label-counts gives the counts of --by-frequency");
}

void settle_cut_offs(std::vector<int>& at, int k, bool k_given) {
  if (at.empty()) {
    for (int a : {1, 3, 5})
      if (k == 0 || a <= k) at.push_back(a);
    return;
  }
  for (int a : at)
    if (k > 0 && a > k)
      throw std::invalid_argument("cut-off " + std::to_string(a) + " of --at is above -k " +
                                  std::to_string(k) + (k_given ? "" : " (the default)"));
}

const char* predict_usage() { return kUsage; }

PredictOptions parse_predict_options(int argc, char** argv) {
  PredictOptions o;
  std::vector<std::string> positional;
  bool k_given = false;
  std::string k_option;
  o.help = walk_options(argc, argv, positional, [&](const std::string& arg, const auto& value) {
    if (parse_data_and_metric_option(arg, value, o)) return;
    if (arg == "-k" || arg == "--top") {
      const std::string text = value();
      // 0 (no limit) only with --threshold, checked below.
      o.k = text == "0" ? 0 : static_cast<int>(parse_positive(arg, text, 1000000));
      k_option = arg;
      k_given = true;
    } else if (arg == "-t" || arg == "--threads") {
      o.threads = static_cast<int>(parse_positive(arg, value(), 4096));
    } else if (arg == "-o" || arg == "--output") {
      o.output = value();
      if (o.output.empty()) throw std::invalid_argument(arg + " needs a file name");
    } else if (arg == "-f" || arg == "--format") {
      const std::string f = value();
      if (f != "names" && f != "xc")
        throw std::invalid_argument(arg + " is names or xc, not \"" + f + "\"");
      o.xc_format = f == "xc";
    } else if (arg == "--block") {
      o.block = parse_positive(arg, value(), 100000000);
    } else if (arg == "--apply") {
      o.apply = value();
    } else if (arg == "--num-labels") {
      o.num_labels = parse_positive(arg, value(), INT_MAX);
    } else if (arg == "--threshold") {
      o.threshold = parse_finite(arg, value());
      o.with_threshold = true;
    } else if (arg == "--explain") {
      o.explain = static_cast<int>(parse_positive(arg, value(), 1000000));
    } else if (arg == "--feature-names") {
      o.feature_names = value();
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  });
  if (o.help) return o;
  if (positional.size() != 2)
    throw std::invalid_argument("expected a data file and a model, found " +
                                std::to_string(positional.size()) + " arguments");
  o.data = positional[0];
  o.model = positional[1];
  // Without a threshold 0 is refused as before it had a meaning.
  if (o.k == 0 && !o.with_threshold) parse_positive(k_option, "0", 1000000);
  if (!o.labels_path.empty() && !o.from_xc)
    throw std::invalid_argument("--labels is the two-file form of --from xc");
  if (o.num_labels > 0 && (!o.xc_format || o.output.empty()))
    throw std::invalid_argument("--num-labels sets the header of -f xc output (-o)");
  if (!o.label_names.empty() && (o.xc_format || o.output.empty()))
    throw std::invalid_argument("--label-names names the labels of -f names output (-o)");
  if (o.explain > 0 && (o.xc_format || o.output.empty()))
    throw std::invalid_argument("--explain adds a field to -f names output (-o)");
  if (!o.feature_names.empty() && o.explain == 0)
    throw std::invalid_argument("--feature-names names the features of --explain");
  check_frequency_options(o);
  settle_cut_offs(o.at, o.k, k_given);
  return o;
}

}  // namespace ostra
