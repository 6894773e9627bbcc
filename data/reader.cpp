// The data file reader.
//
// Lines are read in large blocks; each line is normalised in place (a run of
// spaces counts as one, and a space after a comma is dropped) in one linear
// pass, then split at spaces into label tokens and index:value tokens.
#include <algorithm>
#include <cerrno>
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
#include "data/input_error.h"
#include "data/line_source.h"
#include "data/problem.h"
#include "data/xc_header.h"

namespace ostra {

ClassDictionary Problem::process_classes;
int& Problem::D = Problem::process_classes.D;
int& Problem::K = Problem::process_classes.K;
std::vector<std::string>& Problem::label_name_list = Problem::process_classes.names;
std::unordered_map<std::string, int>& Problem::label_index_map = Problem::process_classes.index;

namespace {

[[noreturn]] void fail(const std::string& message, InputErrorKind kind = InputErrorKind::content) {
  throw InputError(kind, message);
}

std::string where(const std::string& path, long line) {
  return "data file " + path + " line " + std::to_string(line);
}

constexpr LinePlaces kPlaces{where, where};

// A file in the repository's XC form read as our data format would train
// on its header line as an instance: say so once, before it is read.
void warnIfXcHeader(const std::string& path, const char* begin, const char* end) {
  if (!looks_like_xc_header(begin, end)) return;
  std::cerr << "warning: line 1 of data file " << path
            << " looks like the header \"N D L\" of the XC form and is read as an instance; "
               "convert the file with ostraprep --from xc (ostrapredict and ostraeval read it "
               "with --from xc)"
            << std::endl;
}

}  // namespace

struct DataFileReader::Impl {
  Impl(const char* path_in, ClassDictionary& classes_in, bool add_bias_in, bool warn_in)
      : path(path_in), classes(classes_in), add_bias(add_bias_in), warn(warn_in) {
    std::FILE* file = std::fopen(path_in, "rb");
    if (!file)
      fail(std::string("cannot open data file ") + path + ": " + std::strerror(errno),
           InputErrorKind::file);
    lines = std::make_unique<LineSource>(path, file, kPlaces);
  }

  size_t readBlock(Problem& problem, size_t max_rows);

  // What the tokeniser finds in a line, added to the row being read.
  void label(char* tok, char* tok_end);
  void feature(char* tok, char* tok_end, char* colon);
  bool plain(long index, double value, const number_parse::PlainDecimal&) {
    if (index < 1) return false;
    if (index > largest) largest = index;
    features.emplace_back(static_cast<int>(index), value);
    return true;
  }

  std::string path;
  ClassDictionary& classes;
  bool add_bias;
  bool warn;  // about a first line that looks like the XC header
  std::unique_ptr<LineSource> lines;
  long largest = -1;
  bool done = false;
  SparseVec features;
  std::vector<int> row_classes;
  std::string name;
};

// A label token: comma-separated names, empty names ignored.
void DataFileReader::Impl::label(char* tok, char* tok_end) {
  data_format::for_each_piece(tok, tok_end, [this](char* piece, char* comma) {
    if (comma == piece) return;
    name.assign(piece, comma);
    if (const int known = classes.find(name); known >= 0) {
      row_classes.push_back(known);
      return;
    }
    // Checked once, when the name first appears.
    if (const char c = data_format::model_breaking_space(piece, comma); c != 0)
      fail(where(path, lines->line()) + ": label name holds " + data_format::describe_space(c) +
           ", which a model file cannot hold");
    row_classes.push_back(classes.intern(name));
  });
}

// "index:value", both wholly numbers: a number read only as far as it goes
// ("2x:1" as 2, "1:abc" as 0) would train on values nobody wrote.
void DataFileReader::Impl::feature(char* tok, char* tok_end, char* colon) {
  using data_format::TokenFault;
  long index = 0;
  double value = 0;
  const long line_no = lines->line();
  switch (data_format::parse_feature(tok, tok_end, colon, &index, &value)) {
    case TokenFault::none:
      break;
    case TokenFault::negative_index:
      fail("minimum feature index should be 1 (" + std::to_string(line_no) + " line)");
    case TokenFault::large_index:
      index = LONG_MAX;
      break;  // refused below
    case TokenFault::bad_index:
      fail(where(path, line_no) + ": feature token '" + tok +
           "' is not index:value (index not an integer)");
    case TokenFault::bad_value:
      fail(where(path, line_no) + ": feature token '" + tok +
           "' is not index:value (value not a number)");
    case TokenFault::not_finite:
      fail(where(path, line_no) + ": feature token '" + tok +
           "' has a value that is not a finite number");
    default:
      fail(where(path, line_no) + ": feature token '" + tok + "' is not index:value");
  }
  if (index < 1) fail("minimum feature index should be 1 (" + std::to_string(line_no) + " line)");
  // One more than the index must still be a 32-bit size.
  if (index > INT_MAX - 1)
    fail(where(path, line_no) + ": feature index " + std::string(tok, colon) + " is too large");
  if (index > largest) largest = index;
  features.emplace_back(static_cast<int>(index), value);
}

size_t DataFileReader::Impl::readBlock(Problem& problem, size_t max_rows) {
  const size_t rows_before = problem.data.size();
  Line line;
  while (!done && problem.data.size() - rows_before < max_rows) {
    if (!lines->next(line)) {
      done = true;
      break;
    }
    char* begin = line.begin;
    char* end = begin + std::strlen(begin);  // a NUL ends the line's text
    if (warn && lines->line() == 1) warnIfXcHeader(path, begin, end);
    if (line.last && end - begin < 2) {
      done = true;
      break;
    }
    if (end == line.end) {
      drop_final_cr(line);
      end = line.end;
    }
    end = data_format::normalise(begin, end);

    features.clear();
    row_classes.clear();
    if (add_bias) features.emplace_back(0, 1.0);
    data_format::for_each_token(begin, end, false, *this);
    problem.data.push_back(std::make_unique<SparseVec>(features));
    problem.labels.push_back(row_classes);
  }

  if (largest >= classes.D) classes.D = static_cast<int>(largest + 1);
  // The bias feature 0 is in every row read with add_bias, so it must lie
  // inside D even when the file holds no feature token.
  if (add_bias && problem.data.size() > rows_before && classes.D < 1) classes.D = 1;
  problem.N = static_cast<int>(problem.data.size());
  classes.K = static_cast<int>(classes.names.size());
  return problem.data.size() - rows_before;
}

DataFileReader::DataFileReader(const char* path, ClassDictionary& classes, bool add_bias,
                               bool warn)
    : impl_(std::make_unique<Impl>(path, classes, add_bias, warn)) {}
DataFileReader::DataFileReader(const char* path, bool add_bias, bool warn)
    : DataFileReader(path, Problem::process_classes, add_bias, warn) {}
DataFileReader::~DataFileReader() = default;

size_t DataFileReader::read_block(Problem& problem, size_t max_rows) {
  return impl_->readBlock(problem, max_rows);
}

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
