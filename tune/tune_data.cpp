// Each fold's rows are copied from the rows read once and transformed with
// the fold's own transform: the held-out rows never reach its counts.
#include "tune/tune_data.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/class_dictionary.h"
#include "data/distinct_classes.h"
#include "input/instance_reader.h"
#include "solver/xoshiro.h"

namespace ostra {

TuneData read_tune_data(const TuneOptions& options) {
  InputSpec input;
  input.form = options.from_xc ? InputForm::Xc : InputForm::Text;
  input.labels_path = options.labels_path;
  input.path = options.train_path;
  InstanceReader reader(input);
  TuneData data;
  ClassDictionary classes;
  InputInstance instance;
  while (reader.next(instance)) {
    std::vector<int> ids;
    // Ids are handed out across the whole file, so a label has the same id in every fold. A label
    // repeated in a row is pushed twice.
    for_each_label(instance.labels,
                   [&](const std::string& name) { ids.push_back(classes.intern(name)); });
    data.rows.push_back(std::move(instance.features));
    data.labels.push_back(std::move(ids));
    // The features were moved out, so the next read starts from a fresh instance.
    instance = InputInstance();
  }
  data.label_names = std::move(classes.names);
  return data;
}

namespace {

// 0..rows-1 in an order drawn from seed (Fisher-Yates, each draw unbiased).
std::vector<size_t> drawn_order(size_t rows, std::uint64_t seed) {
  std::vector<size_t> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = i;
  Xoshiro256StarStar generator{SplitMix64(seed)};
  for (size_t i = rows; i > 1; --i) {
    // A draw below 2^64 - (2^64 mod i) maps evenly onto 0..i-1.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % i;
    std::uint64_t r;
    do r = generator.next();
    while (r >= limit);
    std::swap(order[i - 1], order[r % i]);
  }
  return order;
}

}  // namespace

std::vector<int> fold_split(size_t rows, int folds, std::uint64_t seed) {
  const std::vector<size_t> order = drawn_order(rows, seed);
  std::vector<int> part(rows);
  // Deals shuffled positions out in turn: 7 rows in 3 folds give parts 0,1,2,0,1,2,0, so sizes 3,
  // 2 and 2.
  for (size_t p = 0; p < rows; ++p) part[order[p]] = static_cast<int>(p % folds);
  return part;
}

std::vector<int> holdout_split(size_t rows, double fraction, std::uint64_t seed) {
  const std::vector<size_t> order = drawn_order(rows, seed);
  // Halves round away from zero: 0.25 of 10 rows holds out 3. The result can be 0 or all rows,
  // which make_split refuses.
  const size_t held = static_cast<size_t>(std::llround(fraction * static_cast<double>(rows)));
  std::vector<int> part(rows);
  for (size_t p = 0; p < rows; ++p) part[order[p]] = p < held ? 0 : 1;
  return part;
}

// Goes over the rows twice. The first pass fits the transform on the training rows; the second
// applies it to every row and sorts the rows into train and heldout. They cannot be merged,
// because no row can be transformed before all training rows are counted.
Fold make_fold(const TuneData& data, const std::vector<int>& part, int held_out, bool tfidf,
               bool l2) {
  Fold fold;
  fold.transform.tfidf = tfidf;
  fold.transform.l2 = l2;
  RowScratch scratch;
  const size_t rows = data.rows.size();
  // As ostraprep fits it: the document frequencies and N of the training
  // part, and its width, past which --apply drops a held-out row's features
  // (before the norm).
  for (size_t i = 0; i < rows; ++i)
    if (part[i] != held_out) {
      if (tfidf)
        count_document(data.rows[i], fold.transform, scratch);  // counts N too
      else
        ++fold.transform.N;
      for (const auto& [j, v] : data.rows[i])
        fold.transform.features = std::max<int64_t>(fold.transform.features, j + 1);
    }
  // Keeps the width at 1 or more even if no training row has a feature.
  fold.transform.features = std::max<int64_t>(fold.transform.features, 1);
  // Needs the finished counts and N, and must run before the first row is transformed.
  compute_idf(fold.transform);

  // Works on a copy, because data.rows serves every fold. The bias, index 0 with value 1, is put
  // in front after the transform's input is taken, so neither idf nor the norm touches it.
  const auto transformed = [&](size_t i) {
    auto row = std::make_unique<SparseVec>();
    row->reserve(data.rows[i].size() + 1);
    row->emplace_back(0, 1.0);
    SparseVec features = data.rows[i];
    apply_transform(fold.transform, features, scratch);
    row->insert(row->end(), features.begin(), features.end());
    return row;
  };
  // Fold class of each whole-file id, -1 until a training row carries it. A label found only in
  // held-out rows gets no class, yet stays in heldout.labels and so still counts as a true label
  // there.
  std::vector<int> class_of(data.label_names.size(), -1);
  fold.label_count.assign(data.label_names.size(), 0);
  std::vector<int> distinct;
  for (size_t i = 0; i < rows; ++i) {
    if (part[i] == held_out) {
      fold.heldout.data.push_back(transformed(i));
      fold.heldout.labels.push_back(data.labels[i]);
      continue;
    }
    fold.train.data.push_back(transformed(i));
    for (const auto& [j, v] : *fold.train.data.back()) fold.D = std::max(fold.D, j + 1);
    std::vector<int> classes;
    for (const int id : data.labels[i]) {
      // Classes are numbered by first appearance in the training part: rows with ids {4} and {2,
      // 4} make id 4 class 0 and id 2 class 1, and class_label becomes {4, 2}.
      if (class_of[id] < 0) {
        class_of[id] = static_cast<int>(fold.class_names.size());
        fold.class_names.push_back(data.label_names[id]);
        fold.class_label.push_back(id);
      }
      classes.push_back(class_of[id]);
    }
    fold.train.labels.push_back(std::move(classes));
    distinct = data.labels[i];
    // A label written twice in a row counts once here, although the row's class list keeps both.
    make_distinct(distinct);
    for (const int id : distinct) ++fold.label_count[id];
  }
  fold.train.N = static_cast<int>(fold.train.data.size());
  fold.heldout.N = static_cast<int>(fold.heldout.data.size());
  return fold;
}

void describe_fold(const Fold& fold) {
  // These are static members, so only one fold can be described at a time.
  Problem::D = fold.D;
  Problem::K = static_cast<int>(fold.class_names.size());
  Problem::label_name_list = fold.class_names;
}

}  // namespace ostra
