// The synthetic model directory and test set of the scoring benchmarks.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/model_store.h"
#include "data/problem.h"

namespace ostra {

// Writes a binary model directory with K classes, D features and about
// `weights` stored weights over four model files, the classes spread over
// them in a shuffled order as a trained directory holds them (the model
// store's writeModelDir writes one file in class order); a share bias_share
// of the classes also has a bias weight. Returns its size in bytes.
inline long long write_synthetic_model_dir(const std::string& dir, int K, int D, long weights,
                                           double bias_share) {
  std::filesystem::create_directories(dir);
  const int num_files = 4;
  {
    std::vector<std::string> names(K);
    for (int c = 0; c < K; ++c) names[c] = "L" + std::to_string(c);
    std::ofstream meta(dir + "/meta");
    writeMetaText(meta, K, names, D, num_files);
  }
  std::vector<std::ofstream> files;
  for (int f = 0; f < num_files; ++f)
    files.emplace_back(dir + "/model." + std::to_string(f), std::ios::binary);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> feature(1, D - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::bernoulli_distribution has_bias(bias_share);
  const int per_class = static_cast<int>(weights / K);
  SparseVec w;
  std::unordered_set<int> used;
  // Classes in a shuffled order, as the dispatch would leave them.
  std::vector<int> order(K);
  for (int c = 0; c < K; ++c) order[c] = c;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i = 0; i < K; ++i) {
    w.clear();
    used.clear();
    if (has_bias(rng)) w.emplace_back(0, value(rng) - 1.0);
    while (static_cast<int>(used.size()) < per_class) {
      const int j = feature(rng);
      if (used.insert(j).second) w.emplace_back(j, value(rng));
    }
    writeRecord(files[i % num_files], order[i], w);
  }
  for (auto& f : files) f.close();
  long long bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) bytes += e.file_size();
  return bytes;
}

// N instances of 20 random features and 1..3 labels named as the model's
// classes; sets Problem::label_name_list to the model's names.
inline Problem makeTestSet(const StaticModel& model, int D, int N) {
  const int K = model.K;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> feature(1, D - 1), label(0, K - 1), nlabels(1, 3);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  Problem test;
  Problem::label_name_list = model.label_name_list;  // test names = model names
  for (int i = 0; i < N; ++i) {
    auto x = std::make_unique<SparseVec>(SparseVec{{0, 1.0}});
    for (int f = 0; f < 20; ++f) x->emplace_back(feature(rng), value(rng));
    test.data.push_back(std::move(x));
    std::vector<int> y;
    for (int l = nlabels(rng); l > 0; --l) y.push_back(label(rng));
    test.labels.push_back(y);
  }
  test.N = N;
  return test;
}

}  // namespace ostra
