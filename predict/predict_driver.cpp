// The prediction program: load the model, read the data file a block at a
// time, score each block in parallel, write the predictions in input order
// and sum the metric terms in input order, so that neither the output nor
// the metrics depend on the thread count or the block size.
#include "predict/predict_driver.h"

#include <omp.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "predict/block_predict.h"
#include "predict/class_labels.h"
#include "cli/command_line.h"
#include "io/error.h"
#include "predict/label_space.h"
#include "data/names_file.h"
#include "io/machine.h"
#include "predict/label_join.h"
#include "predict/metrics.h"
#include "predict/metrics_output.h"
#include "model/model_store.h"
#include "predict/predict_options.h"
#include "data/path_kind.h"
#include "data/row_form.h"
#include "io/standard_streams.h"
#include "model/run_record.h"
#include "data/problem.h"
#include "predict/propensity_file.h"
#include "input/data_source.h"
#include "predict/prediction_sink.h"

namespace ostra {

namespace {

int coresAvailable() {
  const int usable = usable_cpus();
  return usable > 0 ? usable : std::max(1, omp_get_num_procs());
}

// A model named as ostrafit was given it, while the file does not exist and
// the directory ostrafit wrote does: the directory's name is the one to give.
void refuse_training_name(const std::string& model) {
  struct stat st;
  if (stat(model.c_str(), &st) == 0 || errno != ENOENT) return;
  const std::string dir = model_dir_name(model);
  if (is_directory(dir))
    refuse(InputErrorKind::file, model,
           "no such file; {} is the model directory ostrafit wrote for this name: give that", dir);
}

// Whether the model directory's run record says it was trained on rows of
// unit length; a directory without a record, or whose record does not say,
// makes no claim.
bool trained_on_unit_rows(const std::string& dir) {
  RunRecord record;
  try {
    if (!read_run_record(dir, record)) return false;
  } catch (const InputError&) {
    return false;
  }
  for (const auto& [key, value] : record.training)
    if (key == kRowFormKey) return value == kUnitRows;
  return false;
}

// The stage the run is in, for the one line an allocation failure gives.
const char* g_stage = "starting";

void run(const PredictOptions& o) {
  const int threads = o.threads > 0 ? o.threads : coresAvailable();
  std::unique_ptr<PredictionSink> out;
  if (!o.output.empty()) {
    refuse_output_over_inputs(o);
    out = std::make_unique<PredictionSink>(o.output, o.xc_format);
  }
  // Input files are opened before the model is loaded, so that a wrong name
  // fails at once.
  g_stage = "opening the data";
  // The data file's own class dictionary: read_next below alone uses it.
  ClassDictionary data_classes;
  DataSource reader(o.data, o.from_xc, o.labels_path, o.apply, true, data_classes);
  if (!o.propensity.empty()) check_propensity_file(o.propensity);
  std::vector<std::string> label_names, feature_names;
  if (!o.label_names.empty()) label_names = read_label_names(o.label_names);
  if (!o.feature_names.empty()) feature_names = read_feature_names(o.feature_names);

  g_stage = "loading the model";
  const bool is_binary = is_directory(o.model);
  if (!is_binary) refuse_training_name(o.model);
  const StaticModel model = readModel(o.model.c_str(), is_binary);
  const bool unit_rows = is_binary && trained_on_unit_rows(o.model);
  const ScoringIndex index = make_scoring_index(model);

  // The xc output's label space: the data set's own label indices when the
  // class names are such indices, else the model's class numbers.
  const std::vector<int> label_index = label_indices_of(model);
  long num_labels = model.K;
  if (o.xc_format && !label_index.empty()) {
    const int largest = *std::max_element(label_index.begin(), label_index.end());
    std::string from = "the largest label index + 1";
    num_labels = largest + 1L;
    if (o.num_labels > 0) {
      num_labels = o.num_labels;
      from = "--num-labels";
    } else if (o.from_xc) {
      num_labels = reader.labels_in_header();
      from = "the header of " + o.data + (o.labels_path.empty() ? "" : " and " + o.labels_path);
    }
    if (largest >= num_labels)
      refuse(InputErrorKind::content, "",
             "the model's label index {} is not below the label count L={} ({})", largest,
             num_labels, from);
  } else if (o.num_labels > 0) {
    throw std::runtime_error(
        "--num-labels: the model's class names are not all label indices "
        "(such as ostraprep --from xc writes); -f xc numbers its classes "
        "0 to K-1");
  }
  if (o.xc_format && label_index.empty() && model.K > 0)
    std::cerr << "warning: -f xc: the model's class names are not all label indices (such as '" +
                     first_non_index(model.label_name_list) +
                     "'), so the xc file numbers its classes 0 to K-1 in model order, which "
                     "ostraeval would read as the data set's label indices; -f names keeps "
                     "the names\n";
  const std::vector<std::string> class_text =
      class_texts(model, label_index, o.xc_format, o.label_names.empty() ? nullptr : &label_names,
                  o.label_names);

  g_stage = "reading the propensity file";
  // The metrics count labels in the numbering of join: the training files'
  // labels and the data's, joined by name.
  LabelJoin join;
  TrainingWeights training = read_propensity_weights(o, join);
  const bool with_propensity = training.with_propensity;
  if (with_propensity)
    refuse_other_label_space(o.data, reader.labels_in_header(), o.propensity,
                             training.header_labels);
  read_frequency_counts(o, join, training);
  FrequencyCounts* const by_frequency = training.by_frequency ? &*training.by_frequency : nullptr;

  // One score buffer of K doubles per thread must fit this machine.
  const long long need = static_cast<long long>(threads) * model.K * sizeof(double);
  if (exceeds_physical_memory(need))
    refuse(InputErrorKind::content, "",
           "score buffers for {} threads and {} classes need {} bytes, more than this machine's "
           "memory",
           threads, model.K, need);

  g_stage = "scoring the data";
  // -k 0 (with a threshold): every candidate is ranked.
  const int k = o.k > 0 ? o.k : std::max(1, model.K);
  // Large k: fewer instances per block, so that a block's text stays small.
  const long block_size = o.block > 0 ? o.block : default_block_rows(k, threads);
  MetricSums sums = make_metric_sums(o.at);
  ClassLabels class_labels = make_class_labels(model);
  BlockPredictor predictor = make_block_predictor(index, k, threads);
  predictor.write_text = out != nullptr;
  predictor.class_text = &class_text;
  predictor.with_threshold = o.with_threshold;
  predictor.threshold = o.threshold;
  predictor.explain = o.explain;
  predictor.feature_names = o.feature_names.empty() ? nullptr : &feature_names;
  predictor.at = o.at;
  predictor.propensity = with_propensity ? &training.propensity : nullptr;
  predictor.class_label = &class_labels.of_class;
  predictor.by_frequency = by_frequency;
  // The next block is read while the current one is scored. The reader and
  // its dictionary are used by one thread at a time, the one in read_next,
  // which hands back the names its block is the first to show; the joint
  // numbering, the class map and the block's labels are updated from them
  // here, between blocks, and the scoring threads read only those.
  struct Block {
    size_t rows = 0;
    std::vector<std::string> new_names;
  };
  const auto read_next = [&reader, &data_classes, block_size](Problem& block) {
    const size_t known = data_classes.names.size();
    Block b;
    b.rows = reader.read_block(block, block_size);
    b.new_names.assign(data_classes.names.begin() + known, data_classes.names.end());
    return b;
  };
  Problem current, next;
  long long instances = 0, other_length = 0;
  Block got = read_next(current);
  while (got.rows > 0) {
    instances += static_cast<long long>(got.rows);
    if (unit_rows)
      for (const auto& row : current.data) other_length += unit_length_or_empty(*row) ? 0 : 1;
    join.add_test_names(got.new_names);
    join.to_joint(current.labels);
    update_class_labels(class_labels, model, join.names());
    std::future<Block> ahead = std::async(std::launch::async, [&] {
      next = Problem();
      return read_next(next);
    });
    try {
      predict_block(predictor, current, sums);
    } catch (...) {
      // The reading thread must end before the data it fills goes.
      ahead.wait();
      throw;
    }
    if (out)
      for (const std::string& text : predictor.chunk_text) out->write(text);
    got = ahead.get();
    std::swap(current, next);
  }

  g_stage = "writing the predictions";
  if (out)
    out->finish(o.xc_format ? std::to_string(instances) + " " + std::to_string(num_labels) + "\n"
                            : std::string());

  if (other_length > 0)
    std::cerr << fmt::format(
        "warning: data file {}: {} of {} rows are not of unit length, while {} was trained on "
        "unit-length rows (such as ostraprep --l2 writes): was --apply forgotten?\n",
        o.data, other_length, instances, o.model);
  print_metrics(o.output == "-" ? std::cerr : std::cout, o, sums, with_propensity, by_frequency,
                o.data);
  finish_standard_output();
}

}  // namespace

int run_ostrapredict(int argc, char** argv) {
  return cli::run_program({"ostrapredict", predict_usage()}, argc, argv, parse_predict_options, run,
                          g_stage);
}

}  // namespace ostra
