// Data preparation: reading the field's published data files, converting
// them to our data format, and the tf-idf and row-normalisation transform.
//
// Every function here reports a fault by throwing: an InputError (kind file
// for a file that cannot be opened, read or written, content for input it
// refuses) or, for the command line, a std::runtime_error; the message is
// one line naming the file (and line). Nothing exits the process.
// Input is streamed: memory grows with the number of features D, never with
// the size of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/number_parse.h"
#include "data/types.h"

namespace ostra {

enum class InputForm { Text, Xc };

struct PrepOptions {
  InputForm from = InputForm::Text;
  std::string labels_path;  // non-empty: the two-file form of --from xc
  bool tfidf = false;
  bool l2 = false;
  std::string save_path;
  std::string apply_path;
  std::string input_path;
  std::string output_path;
  bool help = false;
};

// The command line of ostraprep. Throws with a one-line message on anything
// it cannot accept; sets help for no argument, -h or --help.
PrepOptions parse_prep_cmd_line(int argc, char** argv);
const char* prep_usage();

// One instance in output numbering: labels as the text written (names joined
// by commas), features with indices from 1, in the order read.
struct PrepInstance {
  std::string labels;
  SparseVec features;
  // Per feature, the value as written when it was a plain decimal (places
  // -1 otherwise): writing it back needs no conversion.
  std::vector<number_parse::PlainDecimal> decimals;
};

// The fitted transform. df is indexed by output feature index; an index at
// or past its end has df 0.
struct Transform {
  bool tfidf = false;
  bool l2 = false;
  int64_t N = 0;
  std::vector<int64_t> df;
  // A loaded transform whose largest feature index lies far beyond what its
  // df lines fill keeps them here instead, as (feature, df) by rising
  // feature, and df is empty: memory then grows with the file, not with the
  // index a line names.
  std::vector<std::pair<int, int64_t>> sparse_df;
  // idf by feature (or by entry of sparse_df), filled by compute_idf.
  std::vector<double> idf;
};

constexpr int kTransformVersion = 1;

// idf_j = ln((1 + N) / (1 + df_j)) + 1.
double idf_of(const Transform& t, int feature);
// Fills t.idf; call after the last count_document or after loading, before
// apply_transform.
void compute_idf(Transform& t);
// Scratch for finding a feature written twice in a row: the row's indices,
// sorted (grows with the longest row, not with the largest index).
struct RowScratch {
  std::vector<int> indices;
};

// Adds the instance to the document frequencies: each feature with a
// non-zero value counts once, however often it is written in the row.
void count_document(const SparseVec& row, Transform& t, RowScratch& scratch);
// Multiplies by idf (tfidf, from t.idf), then divides by the L2 norm (l2)
// unless the norm is 0. A feature written twice counts once, with its summed
// value, in the norm. The norm of finite values is finite and above 0
// whenever a value is not 0, even where the sum of squares would overflow
// or underflow.
void apply_transform(const Transform& t, SparseVec& row, RowScratch& scratch);

void save_transform(const Transform& t, const std::string& path);
Transform load_transform(const std::string& path);

// The whole program: parses argv, fits or loads the transform, converts.
// Returns the exit status (0 success or usage, 1 any error, after printing
// one line to standard error).
int run_ostraprep(int argc, char** argv);

}  // namespace ostra
