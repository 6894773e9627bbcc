// The figures come in one order for both forms, so that a script reading the
// plain lines and one reading the JSON see the same names.
#include "modeltool/info_report.h"
#include "io/json_text.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "io/error.h"
#include "model/run_record.h"

namespace ostra {

namespace {

int64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw InputError(InputErrorKind::file, path + ": cannot be read for its size");
  return static_cast<int64_t>(st.st_size);
}

// The share of classes with only a bias, six significant digits.
std::string share(int part, int whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", whole > 0 ? static_cast<double>(part) / whole : 0.0);
  return text;
}

using Figures = std::vector<std::pair<std::string, std::string>>;

// Every figure by its key, spreads as four keys each.
Figures figures(const ModelInfo& info) {
  const ModelStats& s = info.stats;
  Figures f = {
      {"form", info.directory ? "directory" : "text"},
      {"classes", std::to_string(s.K)},
      {"features", std::to_string(s.D)},
      {"weights", std::to_string(s.weights)},
      {"bias_weights", std::to_string(s.bias_weights)},
      {"other_weights", std::to_string(s.other_weights)},
      {"disk_bytes", std::to_string(info.disk_bytes)},
      {"memory_bytes", std::to_string(s.memory_bytes)},
  };
  const auto spread = [&f](const std::string& key, const CountSpread& c) {
    f.emplace_back(key + "_min", std::to_string(c.min));
    f.emplace_back(key + "_median", std::to_string(c.median));
    f.emplace_back(key + "_p90", std::to_string(c.p90));
    f.emplace_back(key + "_max", std::to_string(c.max));
  };
  spread("class_weights", s.per_class);
  spread("feature_classes", s.per_feature);
  f.emplace_back("bias_only_classes", std::to_string(s.bias_only_classes));
  f.emplace_back("bias_only_share", share(s.bias_only_classes, s.K));
  return f;
}


}  // namespace

int64_t model_disk_bytes(const std::string& path, bool directory) {
  if (!directory) return fileSize(path);
  // The loader has read the meta file whole: its last word is the count of
  // model files.
  std::ifstream meta(path + "/meta");
  std::string word, last;
  while (meta >> word) last = word;
  const int files = std::atoi(last.c_str());
  int64_t bytes = fileSize(path + "/meta");
  for (int f = 0; f < files; ++f) bytes += fileSize(path + "/model." + std::to_string(f));
  struct stat st;
  if (stat((path + "/" + kRunRecordFile).c_str(), &st) == 0) bytes += st.st_size;
  return bytes;
}

std::string info_text(const ModelInfo& info) {
  std::string out = "model " + info.path + "\n";
  for (const auto& [key, value] : figures(info)) out += key + " " + value + "\n";
  for (const auto& [key, value] : info.training) out += "training." + key + " " + value + "\n";
  return out;
}

std::string info_json(const ModelInfo& info) {
  std::string out = "{\"model\": " + json_string(info.path);
  for (const auto& [key, value] : figures(info)) {
    // Numbers are written bare, the form as a string.
    const bool text = key == "form";
    out += ", \"" + key + "\": " + (text ? json_string(value) : value);
  }
  out += ", \"training\": {";
  for (size_t i = 0; i < info.training.size(); ++i)
    out += (i ? ", " : "") + json_string(info.training[i].first) + ": " +
           json_string(info.training[i].second);
  return out + "}}\n";
}

}  // namespace ostra
