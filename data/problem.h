// The data set, its reader and the process-wide class dictionary.
//
// Data file: one instance per line, "labels features", where labels are
// comma-separated names in tokens before the first token holding a colon, and
// features are index:value tokens with index >= 1. The reader adds the bias
// entry (0, 1.0) at the start of every row when asked.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/class_dictionary.h"
#include "data/line_source.h"
#include "data/types.h"

namespace ostra {

struct Problem {
  // One row per instance, in line order; the Problem owns the rows.
  std::vector<std::unique_ptr<SparseVec>> data;
  // Class indices of each instance, in the order written (duplicates kept).
  std::vector<std::vector<int>> labels;
  int N = 0;

  // The class dictionary of the trainer and the evaluator, one for the
  // whole process: the readers given no dictionary of their own read into
  // it, and the solver and the model writer read it. The four statics below
  // name its parts.
  static ClassDictionary process_classes;
  // One more than the largest feature index read by any call; never
  // decreases. -1 before the first call.
  static int& D;
  // Number of distinct label names read so far. -1 before the first call.
  static int& K;
  // Entry i is the name of class i.
  static std::vector<std::string>& label_name_list;
  // Name to class index, indices given in order of first appearance.
  static std::unordered_map<std::string, int>& label_index_map;
};

// Appends the instances of the data file at path to problem, their label
// names interned in classes and classes.D raised to cover their features. A
// CR before a line feed is part of the line end. On a file that cannot be
// opened or read (InputErrorKind::file), a line that is too long, a feature
// token without a colon or without text after it, a feature index below 1 or
// too large, a feature value that is not finite or a label name holding a
// tab, CR, vertical tab or form feed (InputErrorKind::content) it throws an
// InputError whose message is the one line the programs print; the rows read
// before the fault stay in problem. Numbers are read as the C library reads
// them, as far as they go ("2x:1" as 2:1, "1:abc" as 1:0, "2:2:9" as 2:2).
// With warn, a first line that looks like the XC form's header gets one
// warning line on the error stream, and so do the tokens read only in part,
// at the end (processes that read the same file as another one that warns
// pass false).
void readData(const char* path, Problem& problem, ClassDictionary& classes, bool add_bias,
              bool warn = true);
// readData into the process-wide dictionary, Problem::process_classes.
void readData(const char* path, Problem& problem, bool add_bias, bool warn = true);

// Reads a data file a block of instances at a time, so that a large file
// needs memory for one block only. Errors are handled as by readData.
class DataFileReader {
 public:
  // classes must outlive the reader.
  DataFileReader(const char* path, ClassDictionary& classes, bool add_bias, bool warn = true);
  // A reader into the process-wide dictionary, Problem::process_classes.
  DataFileReader(const char* path, bool add_bias, bool warn = true);
  // A reader of the file opened already (it closes it), path its name in
  // the messages: a pipe cannot be opened a second time without losing
  // what its writer wrote in between.
  DataFileReader(const char* path, std::FILE* opened, ClassDictionary& classes, bool add_bias,
                 bool warn = true);
  ~DataFileReader();
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  // Appends the next instances of the file, at most max_rows, to problem,
  // updates the dictionary as readData does, and returns how many it read: 0
  // once the file is used up.
  size_t read_block(Problem& problem, size_t max_rows);

  // The warnings so far, one line each without "warning: " (which is how
  // they are printed with warn): a first line that looks like the XC form's
  // header, and once the file is used up the feature tokens read only in
  // part, e.g. "data file f line 5: '2:2:9' read as 2:2 (text after the
  // number ignored); 1 such token in the file".
  const std::vector<std::string>& notes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostra
