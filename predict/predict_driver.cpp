// The prediction program: load the model, read the data file a block at a
// time, score each block in parallel, write the predictions in input order
// and sum the metric terms in input order, so that neither the output nor
// the metrics depend on the thread count or the block size.
#include "predict_driver.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "block_predict.h"
#include "machine.h"
#include "metrics.h"
#include "model_store.h"
#include "prediction_sink.h"
#include "problem.h"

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
    "\t    --block N          instances read and scored at a time (default 100000, fewer for large -k)\n";

// A whole decimal integer from 1 to limit.
long positiveInteger(const std::string& option, const std::string& text, long limit) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || v < 1 || v > limit)
    throw std::invalid_argument(option + " needs a whole number from 1 to " + std::to_string(limit) +
                                ", not \"" + text + "\"");
  return v;
}

double realNumber(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !(v == v) ||
      v - v != 0)
    throw std::invalid_argument(option + " needs a finite number, not \"" + text + "\"");
  return v;
}

int coresAvailable() {
  const int usable = usable_cpus();
  return usable > 0 ? usable : std::max(1, omp_get_num_procs());
}

}  // namespace

PredictOptions parse_predict_options(int argc, char** argv) {
  PredictOptions o;
  std::vector<std::string> positional;
  bool k_given = false;
  std::string at_text;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      return o;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-k" || arg == "--top") {
      o.k = static_cast<int>(positiveInteger(arg, value(), 1000000));
      k_given = true;
    } else if (arg == "-t" || arg == "--threads") {
      o.threads = static_cast<int>(positiveInteger(arg, value(), 4096));
    } else if (arg == "-o" || arg == "--output") {
      o.output = value();
      if (o.output.empty()) throw std::invalid_argument(arg + " needs a file name");
    } else if (arg == "-f" || arg == "--format") {
      const std::string f = value();
      if (f != "names" && f != "xc")
        throw std::invalid_argument(arg + " is names or xc, not \"" + f + "\"");
      o.xc_format = f == "xc";
    } else if (arg == "-a" || arg == "--at") {
      at_text = value();
      o.at.clear();
      size_t start = 0;
      for (;;) {
        const size_t comma = at_text.find(',', start);
        o.at.push_back(static_cast<int>(
            positiveInteger(arg, at_text.substr(start, comma - start), 1000000)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "-p" || arg == "--propensity") {
      o.propensity = value();
    } else if (arg == "--psp-a") {
      o.psp_a = realNumber(arg, value());
    } else if (arg == "--psp-b") {
      o.psp_b = realNumber(arg, value());
    } else if (arg == "--block") {
      o.block = positiveInteger(arg, value(), 100000000);
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  if (positional.size() != 2)
    throw std::invalid_argument("expected a data file and a model, found " +
                                std::to_string(positional.size()) + " arguments");
  o.data = positional[0];
  o.model = positional[1];
  if (o.at.empty()) {
    for (int a : {1, 3, 5})
      if (a <= o.k) o.at.push_back(a);
  } else {
    for (int a : o.at)
      if (a > o.k)
        throw std::invalid_argument("cut-off " + std::to_string(a) + " of --at is above -k " +
                                    std::to_string(o.k) + (k_given ? "" : " (the default)"));
  }
  return o;
}

void append_prediction_line(std::string& out, const std::vector<ScoredClass>& top,
                            const StaticModel& model, bool xc_format) {
  char number[32];
  for (size_t r = 0; r < top.size(); ++r) {
    if (r > 0) out.push_back(' ');
    if (xc_format) {
      const auto res = std::to_chars(number, number + sizeof number, top[r].cls);
      out.append(number, res.ptr);
    } else {
      out.append(model.label_name_list[top[r].cls]);
    }
    out.push_back(':');
    const auto res =
        std::to_chars(number, number + sizeof number, top[r].score, std::chars_format::general, 6);
    out.append(number, res.ptr);
  }
}

namespace {

// Model class -> id in the data file's label numbering, by name; -1 for a
// class whose name the data file has not shown yet. Filled as the reader's
// dictionary grows, one look-up per new data name.
struct ClassLabels {
  std::vector<int> of_class;
  size_t names_seen = 0;
  // Classes whose name an earlier class already has, by that first class.
  std::unordered_map<int, std::vector<int>> repeats;

  explicit ClassLabels(const StaticModel& model) : of_class(model.K, -1) {
    if (model.distinct_names < model.K)
      for (int c = 0; c < model.K; ++c) {
        const int first = model.class_of(model.label_name_list[c]);
        if (first != c) repeats[first].push_back(c);
      }
  }

  void update(const StaticModel& model) {
    const std::vector<std::string>& names = Problem::label_name_list;
    for (; names_seen < names.size(); ++names_seen) {
      const int found = model.class_of(names[names_seen]);
      if (found < 0) continue;
      of_class[found] = static_cast<int>(names_seen);
      if (const auto more = repeats.find(found); more != repeats.end())
        for (int c : more->second) of_class[c] = static_cast<int>(names_seen);
    }
  }
};

// Reads the propensity file's labels: M and the instance count of each label,
// in the reader's numbering, which the data file then shares.
InversePropensity readPropensity(const PredictOptions& o) {
  DataFileReader reader(o.propensity.c_str(), false);
  std::vector<int64_t> count;
  int64_t M = 0;
  Problem block;
  std::vector<int> distinct;
  while (reader.read_block(block, 100000) > 0) {
    count.resize(Problem::label_name_list.size(), 0);
    for (const std::vector<int>& y : block.labels) {
      distinct = y;
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      for (int l : distinct) ++count[l];
    }
    M += static_cast<int64_t>(block.data.size());
    block = Problem();
  }
  if (M == 0) throw std::runtime_error("propensity file " + o.propensity + " holds no instance");
  return make_inverse_propensity(count, M, o.psp_a, o.psp_b);
}

void run(const PredictOptions& o) {
  const int threads = o.threads > 0 ? o.threads : coresAvailable();
  std::unique_ptr<PredictionSink> out;
  if (!o.output.empty()) out = std::make_unique<PredictionSink>(o.output, o.xc_format);
  // Input files are opened before the model is loaded, so that a wrong name
  // fails at once.
  DataFileReader reader(o.data.c_str(), true);
  if (!o.propensity.empty()) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(o.propensity.c_str(), "rb"),
                                                      std::fclose);
    if (!f)
      throw std::runtime_error("cannot open propensity file " + o.propensity + ": " +
                               std::strerror(errno));
  }

  const bool is_binary = isFile(o.model.c_str()) == 0;
  const StaticModel model = readModel(o.model.c_str(), is_binary);
  const ScoringIndex index = make_scoring_index(model);

  InversePropensity propensity;
  const bool with_propensity = !o.propensity.empty();
  if (with_propensity) propensity = readPropensity(o);

  // One score buffer of K doubles per thread must fit this machine.
  const long long need = static_cast<long long>(threads) * model.K * sizeof(double);
  if (exceeds_physical_memory(need))
    throw std::runtime_error("score buffers for " + std::to_string(threads) + " threads and " +
                             std::to_string(model.K) + " classes need " + std::to_string(need) +
                             " bytes, more than this machine's memory");

  // Large k: fewer instances per block, so that a block's text stays small.
  const long block_size =
      o.block > 0 ? o.block : std::max(1000L, std::min(100000L, 2000000L / o.k));
  MetricSums sums = make_metric_sums(o.at);
  ClassLabels class_labels(model);
  BlockPredictor predictor = make_block_predictor(index, o.k, threads);
  predictor.write_text = out != nullptr;
  predictor.xc_format = o.xc_format;
  predictor.at = o.at;
  predictor.propensity = with_propensity ? &propensity : nullptr;
  predictor.class_label = &class_labels.of_class;
  // The next block is read while the current one is scored. The scoring
  // threads read neither the reader's dictionary nor its file, and the class
  // names are mapped only between blocks.
  Problem current, next;
  long long instances = 0;
  size_t n = reader.read_block(current, block_size);
  while (n > 0) {
    instances += static_cast<long long>(n);
    class_labels.update(model);
    std::future<size_t> ahead = std::async(std::launch::async, [&] {
      next = Problem();
      return reader.read_block(next, block_size);
    });
    predict_block(predictor, current, sums);
    if (out)
      for (const std::string& text : predictor.chunk_text) out->write(text);
    n = ahead.get();
    std::swap(current, next);
  }

  if (out)
    out->finish(o.xc_format ? std::to_string(instances) + " " + std::to_string(model.K) + "\n"
                            : std::string());

  if (sums.labelled > 0) {
    std::ostream& metrics = o.output == "-" ? std::cerr : std::cout;
    for (const MetricValue& m : metric_values(sums, with_propensity))
      metrics << m.name << '=' << m.value << '\n';
    metrics.flush();
  }
}

}  // namespace

int run_ostrapredict(int argc, char** argv) {
  if (argc <= 1) {
    std::cerr << kUsage;
    return 0;
  }
  PredictOptions options;
  try {
    options = parse_predict_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << "ostrapredict: " << e.what() << " (ostrapredict -h for help)" << std::endl;
    return 1;
  }
  if (options.help) {
    std::cerr << kUsage;
    return 0;
  }
  try {
    run(options);
  } catch (const std::exception& e) {
    // The reader's and the loader's refusals and this program's own errors
    // are one line naming the file, printed as ostrascore prints them.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace ostra
