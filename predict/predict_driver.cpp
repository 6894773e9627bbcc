// The prediction program: load the model, read the data file a block at a
// time, score each block in parallel, write the predictions in input order
// and sum the metric terms in input order, so that neither the output nor
// the metrics depend on the thread count or the block size.
#include "predict_driver.h"

#include <omp.h>

#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "block_predict.h"
#include "class_labels.h"
#include "machine.h"
#include "metrics.h"
#include "model_store.h"
#include "predict_options.h"
#include "problem.h"
#include "propensity_file.h"
#include "prediction_sink.h"

namespace ostra {

namespace {

int coresAvailable() {
  const int usable = usable_cpus();
  return usable > 0 ? usable : std::max(1, omp_get_num_procs());
}

void run(const PredictOptions& o) {
  const int threads = o.threads > 0 ? o.threads : coresAvailable();
  std::unique_ptr<PredictionSink> out;
  if (!o.output.empty()) out = std::make_unique<PredictionSink>(o.output, o.xc_format);
  // Input files are opened before the model is loaded, so that a wrong name
  // fails at once.
  DataFileReader reader(o.data.c_str(), true);
  if (!o.propensity.empty()) check_propensity_file(o.propensity);

  const bool is_binary = isFile(o.model.c_str()) == 0;
  const StaticModel model = readModel(o.model.c_str(), is_binary);
  const ScoringIndex index = make_scoring_index(model);

  InversePropensity propensity;
  const bool with_propensity = !o.propensity.empty();
  if (with_propensity) propensity = read_propensity_file(o.propensity, o.psp_a, o.psp_b);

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
  ClassLabels class_labels = make_class_labels(model);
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
    update_class_labels(class_labels, model);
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
    std::cerr << predict_usage();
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
    std::cerr << predict_usage();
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
