// The model store: the binary record codec, the loaded model and its loader.
//
// Binary model directory "model_dir.<name>": a text meta file "meta"
//   nr_class K / label n0 n1 ... / nr_feature D / num_files F
// and F model files model.0 .. model.(F-1), each a sequence of class records
//   int32 class, int32 count, count x (int32 feature, float64 weight)
// little-endian, no padding (12 bytes per pair).
// Readable text model: the same header without num_files, then one line per
// feature: "count c:w c:w ... " (feature 0 dense over all K classes).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "types.h"

// Writes v as int32 count followed by count (int32 index, float64 value)
// pairs, in v's order.
std::ostream& operator<<(std::ostream& out, const SparseVec& v);
// Reads the form written by operator<<, resizing v to the count read. A
// stream that fails part-way leaves the stream failed; v's content is then
// unspecified.
std::istream& operator>>(std::istream& in, SparseVec& v);

struct StaticModel {
  // w[j]: (class, weight) for every class with a weight on feature j.
  std::vector<std::vector<std::pair<int, double>>> w;
  int D = 0;
  int K = 0;
  std::vector<std::string> label_name_list;
  std::unordered_map<std::string, int> label_index_map;

  // Writes the readable text model to the file name. A file that cannot be
  // written gives one line on standard error; the call returns either way.
  void writeModel(const char* name) const;
};

// Loads a binary model directory (is_binary) or a readable text model. Every
// read is checked: a missing or unreadable file (InputErrorKind::file) or a
// damaged one (InputErrorKind::content: a fault in the format, a weight that
// is not finite or, in a directory, a class without a record) throws an
// InputError whose message is one line naming the file (or the directory)
// and the fault.
StaticModel readModel(const char* path, bool is_binary);

// Writes model as a binary model directory dir (created when missing, in an
// existing parent) with one model file, every file through a temporary name
// and a rename. A file that cannot be written throws an InputError of the
// file kind.
void writeModelDir(const std::string& dir, const StaticModel& model);
