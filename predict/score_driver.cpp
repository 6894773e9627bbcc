// The predictor: load the model, export a binary model in readable form, read
// the test set, score it in parallel and report precision at 1..5.
#include "score_driver.h"

#include <omp.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "model_store.h"
#include "problem.h"
#include "scoring.h"

std::string readable_name(const std::string& model_path) {
  const size_t dot = model_path.rfind('.');
  return dot == std::string::npos ? model_path : model_path.substr(dot + 1);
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

int run_ostrascore(int argc, char** argv) {
  if (argc < 4) {
    printUsage();
    // Usage asked for by running the program bare is not a failure.
    return argc <= 1 ? 0 : 1;
  }
  const char* test_file = argv[1];
  const char* model_path = argv[2];
  const int num_thread = parse_num_thread(argv[3]);
  if (num_thread < 1) {
    printUsage();
    return 1;
  }
  omp_set_num_threads(num_thread);

  const bool is_binary = isFile(model_path) == 0;
  std::cerr << "is_binary=" << (is_binary ? 1 : 0) << std::endl;
  const StaticModel model = readModel(model_path, is_binary);

  if (is_binary) {
    std::cerr << "converting to readable model..." << std::endl;
    std::cerr << model_path << std::endl;
    const std::string name = readable_name(model_path);
    std::cerr << name << std::endl;
    model.writeModel(name.c_str());
    std::cerr << "done" << std::endl;
  }

  Problem test;
  readData(test_file, test, true);
  std::cerr << "Ntest=" << test.N << std::endl;

  // One score buffer of K doubles per thread: refuse a thread count whose
  // buffers this machine cannot hold rather than die while filling them.
  const long long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  const long long need = static_cast<long long>(num_thread) * model.K * sizeof(double);
  if (pages > 0 && page_size > 0 && need / page_size > pages) {
    std::cerr << "score buffers for " << num_thread << " threads and " << model.K
              << " classes need " << need << " bytes, more than this machine's memory"
              << std::endl;
    return 1;
  }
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
