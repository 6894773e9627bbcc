// The data file reader.
//
// Lines are read in large blocks; each line is normalised in place (a run of
// spaces counts as one, and a space after a comma is dropped) in one linear
// pass, then split at spaces into label tokens and index:value tokens.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/data_format.h"
#include "io/error.h"
#include "data/line_source.h"
#include "data/problem.h"
#include "data/row_parser.h"
#include "data/xc_header.h"

namespace ostra {

ClassDictionary Problem::process_classes;
int& Problem::D = Problem::process_classes.D;
int& Problem::K = Problem::process_classes.K;
std::vector<std::string>& Problem::label_name_list = Problem::process_classes.names;
std::unordered_map<std::string, int>& Problem::label_index_map = Problem::process_classes.index;

namespace {

constexpr LinePlaces kPlaces{data_file_line, data_file_line};

}  // namespace

std::string data_file_line(const std::string& path, long line) {
  return fmt::format("data file {} line {}", path, line);
}

std::string xc_header_note(const std::string& path) {
  return "line 1 of data file " + path +
         " looks like the header \"N D L\" of the XC form and is read as an instance; "
         "convert the file with ostraprep --from xc (ostrapredict and ostraeval read it "
         "with --from xc)";
}

void RowParser::read(char* begin, char* end, long line_no, Problem& problem) {
  line_ = line_no;
  end = data_format::normalise(begin, end);
  features_.clear();
  row_classes_.clear();
  if (add_bias_) features_.emplace_back(0, 1.0);
  data_format::for_each_token(begin, end, false, *this);
  problem.data.push_back(std::make_unique<SparseVec>(features_));
  problem.labels.push_back(row_classes_);
}

// A label token: comma-separated names, empty names ignored.
void RowParser::label(char* tok, char* tok_end) {
  data_format::for_each_piece(tok, tok_end, [this](char* piece, char* comma) {
    if (comma == piece) return;
    name_.assign(piece, comma);
    if (const int known = classes_.find(name_); known >= 0) {
      row_classes_.push_back(known);
      return;
    }
    // Checked once, when the name first appears.
    if (known_ == nullptr || known_->find(name_) < 0)
      if (const char c = data_format::model_breaking_space(piece, comma); c != 0)
        refuse(InputErrorKind::content, data_file_line(path_, line_),
               "label name holds {}, which a model file cannot hold",
               data_format::describe_space(c));
    row_classes_.push_back(classes_.intern(name_));
  });
}

// "index:value" read as the C library reads the two numbers: a token read
// only in part still trains, and the first such token and their count make
// the file's one warning line.
void RowParser::feature(char* tok, char* tok_end, char* colon) {
  const long line_no = line_;
  if (colon == nullptr || colon + 1 == tok_end)
    refuse(InputErrorKind::content, data_file_line(path_, line_no),
           "feature token '{}' is not index:value", tok);
  const data_format::PrefixFeature f = data_format::read_feature_prefix(tok, tok_end, colon);
  if (f.index < 1)
    refuse(InputErrorKind::content, "", "minimum feature index should be 1 ({} line)", line_no);
  // One more than the index must still be a 32-bit size.
  if (f.index > INT_MAX - 1)
    refuse(InputErrorKind::content, data_file_line(path_, line_no), "feature index {} is too large",
           std::string_view(tok, colon - tok));
  // An overflowing value reads as inf; neither it nor nan can train or
  // score anything.
  if (!std::isfinite(f.value))
    refuse(InputErrorKind::content, data_file_line(path_, line_no),
           "feature token '{}' has a value that is not a finite number", tok);
  if (!f.whole() && partial_tokens_++ == 0) {
    first_partial_.line = line_no;
    first_partial_.token = tok;
    first_partial_.reading = f;
  }
  if (f.index > largest_) largest_ = f.index;
  features_.emplace_back(static_cast<int>(f.index), f.value);
}

std::string RowParser::first_partial() const {
  if (partial_tokens_ == 0) return {};
  const data_format::PrefixFeature& f = first_partial_.reading;
  char value[32];
  const auto written = std::to_chars(value, value + sizeof value, f.value);
  std::string why;
  if (f.index_rest || f.value_rest) why = "text after the number ignored";
  if (f.value_missing) why += std::string(why.empty() ? "" : ", ") + "value not a number";
  return error_line(data_file_line(path_, first_partial_.line), "'{}' read as {}:{} ({})",
                    first_partial_.token, f.index, std::string_view(value, written.ptr - value),
                    why);
}

std::string partial_tokens_note(const std::string& first, long count) {
  return fmt::format("{}; {} such token{} in the file", first, count, count == 1 ? "" : "s");
}

struct DataFileReader::Impl {
  // file: opened already, or nullptr to open path.
  Impl(const char* path_in, std::FILE* file, ClassDictionary& classes_in, bool add_bias_in,
       bool warn_in)
      : path(path_in),
        classes(classes_in),
        add_bias(add_bias_in),
        warn(warn_in),
        parser(path, classes, add_bias) {
    if (!file) file = std::fopen(path_in, "rb");
    if (!file)
      refuse(InputErrorKind::file, "", "cannot open data file {}: {}", path, std::strerror(errno));
    lines = std::make_unique<LineSource>(path, file, kPlaces);
  }

  size_t readBlock(Problem& problem, size_t max_rows);

  std::string path;
  ClassDictionary& classes;
  bool add_bias;
  bool warn;  // print the notes on the error stream as they arise
  RowParser parser;
  std::vector<std::string> notes;
  void note(std::string line) {
    if (warn) std::cerr << "warning: " << line << std::endl;
    notes.push_back(std::move(line));
  }
  std::unique_ptr<LineSource> lines;
  bool done = false;
  // At the end of the file.
  void finish() {
    done = true;
    if (parser.partial_tokens() > 0)
      note(partial_tokens_note(parser.first_partial(), parser.partial_tokens()));
  }
};

size_t DataFileReader::Impl::readBlock(Problem& problem, size_t max_rows) {
  const size_t rows_before = problem.data.size();
  Line line;
  while (!done && problem.data.size() - rows_before < max_rows) {
    if (!lines->next(line)) {
      finish();
      break;
    }
    char* begin = line.begin;
    char* end = begin + std::strlen(begin);  // a NUL ends the line's text
    if (lines->line() == 1 && looks_like_xc_header(begin, end)) note(xc_header_note(path));
    if (line.last && end - begin < 2) {
      finish();
      break;
    }
    if (end == line.end) {
      drop_final_cr(line);
      end = line.end;
    }
    parser.read(begin, end, lines->line(), problem);
  }
  finish_read(classes, parser.largest(), add_bias && problem.data.size() > rows_before);
  problem.N = static_cast<int>(problem.data.size());
  return problem.data.size() - rows_before;
}

void finish_read(ClassDictionary& classes, long largest, bool rows_with_bias) {
  if (largest >= classes.D) classes.D = static_cast<int>(largest + 1);
  // The bias feature 0 is in every row read with add_bias, so it must lie
  // inside D even when the file holds no feature token.
  if (rows_with_bias && classes.D < 1) classes.D = 1;
  classes.K = static_cast<int>(classes.names.size());
}

DataFileReader::DataFileReader(const char* path, ClassDictionary& classes, bool add_bias, bool warn)
    : impl_(std::make_unique<Impl>(path, nullptr, classes, add_bias, warn)) {}
DataFileReader::DataFileReader(const char* path, std::FILE* opened, ClassDictionary& classes,
                               bool add_bias, bool warn)
    : impl_(std::make_unique<Impl>(path, opened, classes, add_bias, warn)) {}
DataFileReader::DataFileReader(const char* path, bool add_bias, bool warn)
    : DataFileReader(path, Problem::process_classes, add_bias, warn) {}
DataFileReader::~DataFileReader() = default;

size_t DataFileReader::read_block(Problem& problem, size_t max_rows) {
  return impl_->readBlock(problem, max_rows);
}

const std::vector<std::string>& DataFileReader::notes() const { return impl_->notes; }

void readData(const char* path, Problem& problem, ClassDictionary& classes, bool add_bias,
              bool warn) {
  DataFileReader reader(path, classes, add_bias, warn);
  while (reader.read_block(problem, std::numeric_limits<size_t>::max()) > 0) {
  }
}

void readData(const char* path, Problem& problem, bool add_bias, bool warn) {
  readData(path, problem, Problem::process_classes, add_bias, warn);
}

}  // namespace ostra
