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

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/types.h"

namespace ostra {

// Bytes of one (int32 feature, float64 weight) pair of a class record, and
// of the record's head (int32 class, int32 count).
constexpr long long kPairBytes = 12;
constexpr long long kRecordHeadBytes = 8;

// The model directory a training of model_name writes: "model_dir.<name>".
inline std::string model_dir_name(const std::string& model_name) {
  return "model_dir." + model_name;
}

// Writes v as int32 count followed by count (int32 index, float64 value)
// pairs, in v's order.
std::ostream& operator<<(std::ostream& out, const SparseVec& v);
// Reads the form written by operator<<, resizing v to the count read. A
// stream that fails part-way leaves the stream failed; v's content is then
// unspecified.
std::istream& operator>>(std::istream& in, SparseVec& v);

// Writes one class record of a model file: int32 class k, then v as above.
void writeRecord(std::ostream& out, int k, const SparseVec& v);
// Writes the meta file's text for K classes named names, D features and
// num_files model files.
void writeMetaText(std::ostream& out, int K, const std::vector<std::string>& names, int D,
                   int num_files);

// One stored weight of a feature: the class and its weight.
struct ClassWeight {
  int cls;
  double weight;
};

// A read-only view of one feature's list; entries are read by value.
class WeightList {
 public:
  struct iterator {
    const int32_t* cls;
    const double* weight;
    ClassWeight operator*() const { return {*cls, *weight}; }
    iterator& operator++() {
      ++cls;
      ++weight;
      return *this;
    }
    bool operator==(const iterator& o) const { return cls == o.cls; }
    bool operator!=(const iterator& o) const { return cls != o.cls; }
  };

  WeightList(const int32_t* cls, const double* weight, size_t n)
      : cls_(cls), weight_(weight), n_(n) {}
  iterator begin() const { return {cls_, weight_}; }
  iterator end() const { return {cls_ + n_, weight_ + n_}; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  ClassWeight operator[](size_t i) const { return {cls_[i], weight_[i]}; }
  // The two arrays side by side, for loops that read them without the pair.
  const int32_t* classes() const { return cls_; }
  const double* weights() const { return weight_; }

 private:
  const int32_t* cls_;
  const double* weight_;
  size_t n_;
};

// The feature lists of a model in one store, list j after list j - 1, the
// classes and the weights in two arrays: 12 bytes an entry as in the model
// files (a padded (int, double) pair takes 16), aligned, one allocation each
// and 8 bytes of offset per feature, where a vector per feature costs a
// header and an allocation each and grows past its size.
class FeatureLists {
 public:
  FeatureLists() = default;
  // Lists of the given lengths, every entry {0, 0.0} until set().
  explicit FeatureLists(const std::vector<int>& lengths);
  // A copy of lists: list j holds the (class, weight) pairs of lists[j].
  explicit FeatureLists(const std::vector<SparseVec>& lists);

  // The number of lists (the model's D).
  int size() const { return static_cast<int>(start_.size() - 1); }
  // The entries of all lists together.
  size_t entries() const { return cls_.size(); }
  WeightList operator[](int j) const {
    const int64_t b = start_[j];
    return {cls_.data() + b, weight_.data() + b, static_cast<size_t>(start_[j + 1] - b)};
  }
  // Sets entry i of list j, for filling a store made from lengths.
  void set(int j, int i, int cls, double weight) {
    cls_[start_[j] + i] = cls;
    weight_[start_[j] + i] = weight;
  }
  // Appends list after the last list.
  void push_list(const std::vector<ClassWeight>& list);

 private:
  std::vector<int32_t> cls_;
  std::vector<double> weight_;
  std::vector<int64_t> start_{0};  // list j is entries [start_[j], start_[j + 1])
};

struct StaticModel {
  // w[j]: (class, weight) for every class with a weight on feature j.
  FeatureLists w;
  int D = 0;
  int K = 0;
  std::vector<std::string> label_name_list;
  // The classes by name: an open-addressing table of class indices (-1 for
  // an empty slot) over label_name_list, 4 bytes a slot where a map of
  // strings would copy every name. Built by index_names().
  std::vector<int32_t> name_slots;
  // The number of distinct names in label_name_list.
  int distinct_names = 0;

  // Builds name_slots and distinct_names from label_name_list; a repeated
  // name keeps its first class.
  void index_names();
  // The first class named name, -1 when none is.
  int class_of(std::string_view name) const;

  // The readable export (readable_export.h, defined beside it in
  // readable_export.cpp) to the file name. A file that cannot be written
  // gives one line on standard error; the call returns either way.
  void writeModel(const char* name) const;
};

// Loads a binary model directory (is_binary) or a readable text model. Every
// read is checked: a missing or unreadable file (InputErrorKind::file) or a
// damaged one (InputErrorKind::content: a fault in the format, a weight that
// is not finite or, in a directory, a class without a record) throws an
// InputError whose message is one line naming the file (or the directory)
// and the fault.
StaticModel readModel(const char* path, bool is_binary);

// Writes the file path through a temporary file beside it, filled by fill,
// and a rename, so a failed write leaves path as it was. A file that cannot
// be written throws an InputError of the file kind.
void write_file_atomically(const std::string& path, const std::function<void(std::ostream&)>& fill);

// Writes model as a binary model directory dir (created when missing, in an
// existing parent) with one model file, every file through a temporary name
// and a rename, holding the directory's lock (model_dir_lock.h) meanwhile. A
// file that cannot be written, or a directory whose lock another writer
// holds, throws an InputError of the file kind.
void writeModelDir(const std::string& dir, const StaticModel& model);

}  // namespace ostra
