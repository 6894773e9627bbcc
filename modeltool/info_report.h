// ostramodel info: what a model holds, as "key value" lines or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/model_stats.h"

namespace ostra {

struct ModelInfo {
  std::string path;
  bool directory = false;  // a model directory, or else a readable text model
  int64_t disk_bytes = 0;  // the files the model is read from
  ModelStats stats;
  // The training run's options as the model directory records them, in the
  // recorded order; empty when it records none.
  std::vector<std::pair<std::string, std::string>> training;
};

// The bytes of the files a model is read from: the text model, or the meta
// file, the model files it announces and the run record when there is one.
int64_t model_disk_bytes(const std::string& path, bool directory);

// One "key value" line per figure, in a fixed order, then one "training.KEY
// VALUE" line per recorded option.
std::string info_text(const ModelInfo& info);
// The same figures as one JSON object.
std::string info_json(const ModelInfo& info);

}  // namespace ostra
