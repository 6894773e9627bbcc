#include "tune/tune_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace ostra {

const char kTuneUsage[] =
    "Usage: ostratune [options] TRAIN\n"
    "Chooses ostrafit's -c, -l and -e by cross-validation on a training file: trains every\n"
    "setting of the grid on each fold's training part, scores it on the fold's held-out\n"
    "part, and prints a table, the best setting and the ostrafit command that trains it.\n"
    "options:\n"
    "-c LIST : costs to try, comma-separated (default 0.05,0.2,0.5,2)\n"
    "-l LIST : L1 weights to try (default 0.01,0.3)\n"
    "-e LIST : early stops to try, \"none\" for none (default 0.2)\n"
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

const char* metric_name(TuneMetric metric) {
  switch (metric) {
    case TuneMetric::p1:
      return "P@1";
    case TuneMetric::p3:
      return "P@3";
    case TuneMetric::p5:
      return "P@5";
    case TuneMetric::ndcg5:
      return "nDCG@5";
    case TuneMetric::psp5:
      return "PSP@5";
  }
  return "";
}

namespace {

[[noreturn]] void refuse(const std::string& what) {
  throw std::invalid_argument("ostratune: " + what + " (ostratune -h lists the options)");
}

// A number written wholly, finite.
bool to_real(const std::string& text, double* value) {
  errno = 0;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && errno != ERANGE && std::isfinite(*value);
}

long whole_number(const std::string& option, const std::string& text, long low, long high) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high)
    refuse(option + " needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not \"" + text + "\"");
  return v;
}

std::uint64_t seed_value(const std::string& text) {
  std::uint64_t value = 0;
  bool fits = !text.empty();
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - '0';
    if (digit > 9 || value > (UINT64_MAX - digit) / 10) {
      fits = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!fits)
    refuse("-s needs a decimal integer from 0 to " + std::to_string(UINT64_MAX) + ", not \"" +
           text + "\"");
  return value;
}

// The comma-separated items of a list option; an empty item is refused.
std::vector<std::string> list_items(const std::string& option, const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (items.back().empty()) refuse(option + " has an empty item in \"" + text + "\"");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The items as numbers; lowest: the smallest value allowed, open: whether
// it is excluded. A value given twice would only train the setting twice.
std::vector<double> number_list(const std::string& option, const std::string& text, double lowest,
                                bool open) {
  std::vector<double> values;
  for (const std::string& item : list_items(option, text)) {
    double v;
    if (!to_real(item, &v) || v < lowest || (open && v == lowest))
      refuse(option + " needs finite numbers " + (open ? "above " : "of at least ") +
             (lowest == 0 ? "0" : std::to_string(lowest)) + ", not \"" + item + "\"");
    for (const double w : values)
      if (w == v) refuse(option + " lists " + item + " twice");
    values.push_back(v);
  }
  return values;
}

std::vector<std::optional<double>> stop_list(const std::string& text) {
  std::vector<std::optional<double>> values;
  for (const std::string& item : list_items("-e", text)) {
    std::optional<double> stop;
    if (item != "none") {
      double v;
      if (!to_real(item, &v) || v <= 0)
        refuse("-e needs \"none\" or finite numbers above 0, not \"" + item + "\"");
      stop = v;
    }
    for (const auto& w : values)
      if (w == stop) refuse("-e lists " + item + " twice");
    values.push_back(stop);
  }
  return values;
}

TuneMetric metric_value(const std::string& text) {
  for (const TuneMetric m :
       {TuneMetric::p1, TuneMetric::p3, TuneMetric::p5, TuneMetric::ndcg5, TuneMetric::psp5})
    if (text == metric_name(m)) return m;
  refuse("--metric takes P@1, P@3, P@5, nDCG@5 or PSP@5, not \"" + text + "\"");
}

}  // namespace

TuneOptions parse_tune_options(int argc, char** argv) {
  TuneOptions o;
  o.costs = {0.05, 0.2, 0.5, 2};
  o.lambdas = {0.01, 0.3};
  o.stops = {0.2};
  if (argc < 2) {
    o.help = true;
    return o;
  }
  bool folds_given = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() < 2 || a[0] != '-') {
      paths.push_back(a);
      continue;
    }
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) refuse(a + " needs a value");
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      o.help = true;
      return o;
    } else if (a == "-c") {
      o.costs = number_list(a, value(), 0, true);
    } else if (a == "-l") {
      o.lambdas = number_list(a, value(), 0, false);
    } else if (a == "-e") {
      o.stops = stop_list(value());
    } else if (a == "--folds") {
      o.folds = static_cast<int>(whole_number(a, value(), 2, 100));
      folds_given = true;
    } else if (a == "--holdout") {
      const std::string text = value();
      double v;
      if (!to_real(text, &v) || v <= 0 || v >= 1)
        refuse("--holdout needs a fraction above 0 and below 1, not \"" + text + "\"");
      o.holdout = v;
    } else if (a == "-s") {
      o.seed = seed_value(value());
    } else if (a == "-n") {
      o.threads = static_cast<int>(whole_number(a, value(), 1, 4096));
    } else if (a == "--metric") {
      o.metric = metric_value(value());
    } else if (a == "--from") {
      const std::string form = value();
      if (form == "text")
        o.from = InputForm::Text;
      else if (form == "xc")
        o.from = InputForm::Xc;
      else
        refuse("--from takes text or xc, not \"" + form + "\"");
    } else if (a == "--labels") {
      o.labels_path = value();
    } else if (a == "--tfidf") {
      o.tfidf = true;
    } else if (a == "--l2") {
      o.l2 = true;
    } else if (a == "--json") {
      o.json_path = value();
    } else if (a == "-p") {
      const std::string text = value();
      double v;
      if (!to_real(text, &v) || v < 0 || v > 86400)
        refuse("-p needs a number of seconds from 0 to 86400, not \"" + text + "\"");
      o.progress_seconds = v;
    } else {
      refuse("unknown option " + a);
    }
  }
  if (folds_given && o.holdout) refuse("--folds and --holdout exclude each other");
  if (!o.labels_path.empty() && o.from != InputForm::Xc) refuse("--labels needs --from xc");
  if (paths.size() != 1)
    refuse(paths.empty() ? std::string("no training file given")
                         : "one training file expected, " + std::to_string(paths.size()) +
                               " given");
  o.train_path = paths[0];
  return o;
}

}  // namespace ostra
