// What the two model loaders share: files opened with every failure named,
// a checked word reader over a text file, and the header both forms begin
// with (K, the K names, D).
//
// Every fault raises an InputError with one line "<file>[:<line>]: <what is
// wrong>", which the programs print before they exit with status 1: a
// damaged model must not give a silently wrong accuracy.
#pragma once

#include <fstream>
#include <string>

#include "io/error.h"
#include "model/model_store.h"

namespace ostra {

namespace loader {

// Longest word (keyword, name or text entry) the loader accepts.
constexpr long kMaxWordLength = 99999999;

// Opens path for reading with mode and returns its size in bytes; a file
// that cannot be opened or sized, or a directory, is refused.
long long openInput(const std::string& path, std::ifstream& in, std::ios::openmode mode);

// Reads white-space-separated words from a text file, tracking the line of
// the last word and the number of bytes consumed so that counts can be
// compared with what the rest of the file can hold.
struct WordReader {
  std::string file;
  std::ifstream in;
  long long size = 0;
  long long pos = 0;
  long line = 1;       // line of the word last read
  long next_line = 1;  // line at the current position
  std::string word;    // the work buffer: every word read passes through it

  explicit WordReader(const std::string& path);

  long long remaining() const { return size - pos; }
  std::string where() const { return file + ":" + std::to_string(line); }

  // Reads the next word into `word`; false at the end of the file.
  bool next();
  // Reads a word that must be there; `what` names it for the message.
  void expect(const std::string& what);
  // Reads a count: a whole decimal integer from 0 to INT_MAX.
  int count(const std::string& what);
};

// Reads K, the K names and D into model; keywords are read as words and not
// compared. The feature lists are left to the caller, to be made once the
// rest of its header has been read, so that a damaged header is refused
// before D lists are allocated.
void readHeader(WordReader& in, StaticModel& model);

// Refuses a D whose lists the rest of the file (text) or this machine's
// memory (directory) cannot hold.
void checkFeatureCount(WordReader& in, const StaticModel& model, bool text);

// The two forms; readModel chooses.
StaticModel readModelDir(const std::string& dir);
StaticModel readTextModel(const std::string& path);

}  // namespace loader

}  // namespace ostra
