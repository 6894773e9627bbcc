// Reads the instances of an input in any accepted form, one at a time, in
// output numbering (labels as names, features from index 1).
//
//   text: our data format (labels as names, features from 1).
//   xc:   "N D L" header, then N lines "l1,l2,... j:v j:v" with 0-based
//         label and feature indices (the label list may be empty).
//   xc with a label file: features "N D" header then N lines of j:v;
//         labels "N L" header then N lines of l:v (values ignored).
//
// Faults are thrown as an InputError (kind file for a file that cannot be
// opened or read, content for input it refuses), one line naming the file
// (and line). Input is streamed: memory grows with the number of features,
// never with the size of a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/number_parse.h"
#include "data/text_split.h"
#include "data/types.h"
#include "input/input_file.h"

namespace ostra {

enum class InputForm { Text, Xc };

// What to open: the input's form and files.
struct InputSpec {
  InputForm form = InputForm::Text;
  std::string path;
  std::string labels_path;  // non-empty: the two-file form of xc
};

// One instance in output numbering: labels as the text written (names joined
// by commas), features with indices from 1, in the order read.
struct InputInstance {
  std::string labels;
  SparseVec features;
  // Per feature, the value as written when it was a plain decimal (places
  // -1 otherwise): writing it back needs no conversion.
  std::vector<number_parse::PlainDecimal> decimals;
};

// Calls add(name) for every label name of labels, the names joined by
// commas as InputInstance holds them; an empty piece names nothing.
template <class Add>
void for_each_label(const std::string& labels, Add&& add) {
  for (const std::string& name : split_all(labels, ','))
    if (!name.empty()) add(name);
}

class InstanceReader {
 public:
  // Opens the input (and label file) and reads the headers; throws on a
  // file that cannot be read or a bad header.
  explicit InstanceReader(const InputSpec& input);

  // Fills instance with the next one; returns false at the end, after
  // checking the number of lines against the header. Throws on bad input.
  bool next(InputInstance& instance);

  // Text form only: the first line was two or three integers and nothing
  // else, as the header of the repository's form is (read as labels here).
  bool first_line_looks_like_header() const { return header_like_; }
  // XC form only: the header's feature count D and label count L.
  long header_features() const { return D_; }
  long header_labels() const { return L_; }

 private:
  void parse_text(char* begin, char* end, InputInstance& instance);
  void parse_label_line(char* begin, char* end, InputInstance& instance);
  // Parses the feature token [tok, tok_end) (tok_end is NUL; colon its first
  // colon or nullptr) into features.
  void feature_token(char* tok, char* tok_end, char* colon, InputInstance& instance);
  void append_label_index(const char* begin, const char* end, const LineSource& source,
                          InputInstance& instance);
  // Reads a header of count non-negative integers into values.
  void header(LineSource& source, int count, long* values);

  InputForm form_;
  LineSource input_;
  std::optional<LineSource> labels_;
  long N_ = -1;  // header's instance count (xc), -1 for text
  long D_ = -1;
  long L_ = -1;
  long read_ = 0;
  bool header_like_ = false;
};

}  // namespace ostra
