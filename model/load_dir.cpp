// The binary model directory: the meta file, then the class records of every
// model file inverted into per-feature lists.
//
// Lists grown by appending would hold up to twice their pairs, so the files
// are read twice: a first pass counts the pairs of each feature, the store is
// made at its exact size, and a second pass fills it. Each pass checks every
// record's frame (class index, one record per class, count against the bytes
// left, feature indices); the filling pass also checks the pairs themselves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/load_header.h"
#include "model/run_record.h"

namespace ostra {

namespace loader {

namespace {

// The state one pass over the model files keeps.
struct Pass {
  std::vector<int> record_file;  // class -> file holding its record, -1 before
  SparseVec pairs;               // one record's body; keeps its storage
};

// Reads the class records of model file number file_number and hands each to
// visit(where, c, pairs), where names the record's first byte for messages,
// once its frame is checked.
template <typename Visit>
void scanModelFile(const std::string& name, int file_number, const StaticModel& model, Pass& pass,
                   Visit visit) {
  std::ifstream in;
  const long long size = openInput(name, in, std::ios::in | std::ios::binary);
  long long left = size;
  while (left > 0) {
    const long long start = size - left;
    const std::string where = name + ": byte " + std::to_string(start);
    const auto failHere = [&](const std::string& what,
                              InputErrorKind kind = InputErrorKind::content) {
      refuse(kind, where, "{}", what);
    };
    if (left < kRecordHeadBytes)
      failHere("record cut short (" + std::to_string(left) +
               " bytes left, a record needs at least " + std::to_string(kRecordHeadBytes) + ")");
    int32_t c = 0;
    if (!in.read(reinterpret_cast<char*>(&c), sizeof c))
      failHere("read error", InputErrorKind::file);
    if (c < 0 || c >= model.K)
      failHere("class index " + std::to_string(c) + " outside 0.." + std::to_string(model.K - 1));
    const std::string rec = "record of class " + std::to_string(c);
    if (pass.record_file[c] >= 0)
      failHere("second " + rec + " (the first is in model." + std::to_string(pass.record_file[c]) +
               ")");
    pass.record_file[c] = file_number;
    // The body codec reads in bounded chunks, so a damaged count fails the
    // stream at the end of the file instead of allocating from the count.
    if (!(in >> pass.pairs)) {
      in.clear();
      in.seekg(start + 4);
      int32_t m = 0;
      if (!in.read(reinterpret_cast<char*>(&m), sizeof m))
        failHere(rec + ": read error", InputErrorKind::file);
      if (m < 0) failHere(rec + ": negative count " + std::to_string(m));
      failHere(rec + " cut short: " + std::to_string(m) + " pairs need " +
               std::to_string(m * kPairBytes) + " bytes, " +
               std::to_string(left - kRecordHeadBytes) + " remain");
    }
    for (const auto& [j, v] : pass.pairs)
      if (j < 0 || j >= model.D)
        failHere(rec + ": feature index " + std::to_string(j) + " outside 0.." +
                 std::to_string(model.D - 1));
    visit(where, c, pass.pairs);
    left -= kRecordHeadBytes + static_cast<long long>(pass.pairs.size()) * kPairBytes;
  }
}

// Sets the pairs of class c's record into the store; filled[j] counts the
// slots of list j filled so far.
void fillRecord(const std::string& where, int c, const SparseVec& pairs, StaticModel& model,
                std::vector<int>& filled) {
  const std::string rec = "record of class " + std::to_string(c);
  for (const auto& [j, v] : pairs) {
    int& n = filled[j];
    const WeightList list = model.w[j];
    // Records of one class are unique, so a class already at the end of list
    // j can only come from this record.
    if (n > 0 && list[n - 1].cls == c)
      refuse(InputErrorKind::content, where, "{}: feature index {} occurs twice", rec, j);
    if (!std::isfinite(v))
      refuse(InputErrorKind::content, where, "{}: weight {} of feature {} is not a finite number",
             rec, v, j);
    if (n == static_cast<int>(list.size()))
      refuse(InputErrorKind::file, where, "the file changed while it was read");
    model.w.set(j, n++, c, v);
  }
}

}  // namespace

StaticModel readModelDir(const std::string& dir) {
  StaticModel model;
  int num_files = 0;
  {
    WordReader meta(dir + "/meta");
    readHeader(meta, model);
    meta.expect("the \"num_files\" keyword");
    num_files = meta.count("model file count");
    checkFeatureCount(meta, model, false);
  }
  std::cerr << "num_model_files=" << num_files << std::endl;
  RunRecord record;
  const bool recorded = check_run_finished(dir, record);
  const auto fileName = [&](int f) { return dir + "/model." + std::to_string(f); };

  Pass pass{std::vector<int>(model.K, -1), {}};
  std::vector<int> per_feature(model.D, 0);
  for (int f = 0; f < num_files; ++f)
    scanModelFile(fileName(f), f, model, pass,
                  [&](const std::string&, int, const SparseVec& pairs) {
                    for (const auto& pair : pairs) ++per_feature[pair.first];
                  });
  model.w = FeatureLists(per_feature);
  std::fill(per_feature.begin(), per_feature.end(), 0);
  pass.record_file.assign(model.K, -1);
  for (int f = 0; f < num_files; ++f)
    scanModelFile(fileName(f), f, model, pass,
                  [&](const std::string& where, int c, const SparseVec& pairs) {
                    fillRecord(where, c, pairs, model, per_feature);
                  });
  for (int j = 0; j < model.D; ++j)
    if (per_feature[j] != static_cast<int>(model.w[j].size()))
      refuse(InputErrorKind::file, dir, "a model file changed while it was read");
  // A class without a record (an interrupted or concurrent training run, a
  // lost file, another model's meta file) would score as if it never fired.
  const std::vector<int>& record_file = pass.record_file;
  const auto first_missing = std::find(record_file.begin(), record_file.end(), -1);
  if (first_missing != record_file.end()) {
    const long missing = std::count(first_missing, record_file.end(), -1);
    refuse(InputErrorKind::content, dir,
           "{} of {} classes have no record in the model files, the first is \"{}\"; the model "
           "is incomplete",
           missing, model.K, model.label_name_list[first_missing - record_file.begin()]);
  }
  // Sound files may still be another run's (a meta file copied in).
  if (recorded)
    check_run_files(dir, num_files, record);
  else
    std::cerr << unrecorded_warning(dir) << std::flush;
  return model;
}

}  // namespace loader

}  // namespace ostra
