// The predictor: load the model, export a binary model in readable form, read
// the test set, score it in parallel and report precision at 1..5.
#include "predict/score_driver.h"

#include <omp.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <new>

#include "io/file_identity.h"
#include "io/guarded_run.h"
#include "io/machine.h"
#include "model/model_store.h"
#include "data/file_named.h"
#include "data/path_kind.h"
#include "data/problem.h"
#include "predict/scoring.h"

namespace ostra {

std::string readable_name(const std::string& model_path) {
  const size_t dot = model_path.rfind('.');
  return dot == std::string::npos ? model_path : model_path.substr(dot + 1);
}

std::string unsafe_readable_name(const std::string& name, const std::string& test_file,
                                 const std::string& model_path) {
  if (!name.empty() && name[0] == '/')
    return "it is an absolute path, outside the working directory";
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(start, slash - start, "..") == 0)
      return "it holds a \"..\" component, which can leave the working directory";
    start = slash + 1;
  }
  const InputOverlap overlap = find_overwritten_input(name, {{test_file}, {model_path, true}});
  if (overlap.how == Overlap::none) return "";
  if (overlap.input == 0) return "it is the test file";
  return overlap.how == Overlap::same_file ? "it is the model path"
                                           : "it lies inside the model directory";
}

int parse_num_thread(const char* text) {
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || v < 1 || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

namespace {

void printUsage() {
  std::cerr << "ostrascore [testfile] [model] [num_thread]" << std::endl;
  std::cerr << "\tcompute top-1,2,3,4,5 accuracy" << std::endl;
}

}  // namespace

namespace {

// The run after argument checks; stage names what it is doing, for the one
// message an allocation failure gives.
int run_stages(int argc, char** argv, const char*& stage) {
  if (argc < 4) {
    printUsage();
    // Usage asked for by running the program bare is not a failure.
    return argc <= 1 ? 0 : 1;
  }
  const char* test_file = argv[1];
  const char* model_path = argv[2];
  const int num_thread = parse_num_thread(argv[3]);
  // The runtime crashes, rather than failing, when asked for tens of
  // thousands of threads.
  if (num_thread < 1 || num_thread > max_num_thread()) {
    printUsage();
    return 1;
  }
  omp_set_num_threads(num_thread);

  const bool is_binary = isFile(model_path) == 0;
  std::cerr << "is_binary=" << (is_binary ? 1 : 0) << std::endl;
  stage = "loading the model";
  const StaticModel model = readModel(model_path, is_binary);

  if (is_binary) {
    stage = "writing the readable model";
    std::cerr << "converting to readable model..." << std::endl;
    std::cerr << model_path << std::endl;
    const std::string name = readable_name(model_path);
    std::cerr << name << std::endl;
    const std::string unsafe = unsafe_readable_name(name, test_file, model_path);
    if (unsafe.empty())
      model.writeModel(name.c_str());
    else
      std::cerr << "the readable model is not written to \"" << name << "\": " << unsafe
                << std::endl;
    std::cerr << "done" << std::endl;
  }

  stage = "reading the test file";
  Problem test;
  naming_data_file(test_file, [&] { readData(test_file, test, true); });
  std::cerr << "Ntest=" << test.N << std::endl;

  // One score buffer of K doubles per thread: refuse a thread count whose
  // buffers this machine cannot hold rather than die while filling them.
  const long long need = static_cast<long long>(num_thread) * model.K * sizeof(double);
  if (exceeds_physical_memory(need)) {
    std::cerr << "score buffers for " << num_thread << " threads and " << model.K
              << " classes need " << need << " bytes, more than this machine's memory" << std::endl;
    return 1;
  }
  stage = "scoring the test set";
  const ScoringIndex index = make_scoring_index(model);
  ScoringTables tables = make_scoring_tables(num_thread, model.K);
  const double start = omp_get_wtime();
  score_test_set(index, test, tables);
  std::cerr << std::endl;
  const double end = omp_get_wtime();

  double total[5] = {0, 0, 0, 0, 0};
  for (const ThreadHits& h : tables.hit_count)
    for (int k = 0; k < 5; ++k) total[k] += h.hits[k];
  for (int k = 1; k <= 5; ++k)
    std::cerr << "Top " << k << " Acc=" << total[k - 1] / (static_cast<double>(test.N) * k)
              << std::endl;
  std::cerr << "pred time=" << end - start << " s" << std::endl;
  return 0;
}

}  // namespace

int run_ostrascore(int argc, char** argv) {
  const char* stage = "starting";
  return guarded_run("", stage, [&] { return run_stages(argc, argv, stage); });
}

}  // namespace ostra
