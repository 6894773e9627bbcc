// The reading of one line of a data file into a row and its classes: the
// part the serial reader and the parallel one share, so that both give the
// same rows, classes and messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/class_dictionary.h"
#include "data/data_format.h"
#include "data/problem.h"

namespace ostra {

// "data file PATH line N", the start of the reader's messages.
std::string data_file_line(const std::string& path, long line);
// The warning about a first line that looks like the XC form's header.
std::string xc_header_note(const std::string& path);
// The end of a read: classes.D raised to cover largest (and the bias
// feature 0 when rows_with_bias), classes.K set.
void finish_read(ClassDictionary& classes, long largest, bool rows_with_bias);
// The warning about the tokens read only in part: the first one (as
// RowParser::first_partial gives it) and their count.
std::string partial_tokens_note(const std::string& first, long count);

class RowParser {
 public:
  // Label names are interned in classes. A parser of part of a file passes
  // the dictionary of the whole read as known: a name it holds already was
  // checked when it first appeared, and is not checked again.
  RowParser(std::string path, ClassDictionary& classes, bool add_bias,
            const ClassDictionary* known = nullptr)
      : path_(std::move(path)), classes_(classes), known_(known), add_bias_(add_bias) {}

  // Appends the row of the line [begin, end), line line_no of the file, to
  // problem. *end is NUL, with 8 readable bytes behind it; the line is
  // normalised in place. Throws the reader's InputError for a line it
  // refuses.
  void read(char* begin, char* end, long line_no, Problem& problem);

  // The largest feature index read, -1 before any.
  long largest() const { return largest_; }
  // Feature tokens read only in part so far.
  long partial_tokens() const { return partial_tokens_; }
  // The first token read only in part and how it was read, "data file P
  // line N: '2:2:9' read as 2:2 (text after the number ignored)"; "" when
  // there is none.
  std::string first_partial() const;

  // What the tokeniser finds in a line.
  void label(char* tok, char* tok_end);
  void feature(char* tok, char* tok_end, char* colon);
  bool plain(long index, double value, const number_parse::PlainDecimal&) {
    if (index < 1) return false;
    if (index > largest_) largest_ = index;
    features_.emplace_back(static_cast<int>(index), value);
    return true;
  }

 private:
  std::string path_;
  ClassDictionary& classes_;
  const ClassDictionary* known_;
  bool add_bias_;
  long line_ = 0;
  long largest_ = -1;
  SparseVec features_;
  std::vector<int> row_classes_;
  std::string name_;
  long partial_tokens_ = 0;
  struct {
    long line = 0;
    std::string token;
    data_format::PrefixFeature reading;
  } first_partial_;
};

}  // namespace ostra
