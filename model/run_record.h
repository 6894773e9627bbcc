// The run record of a binary model directory: the file "run" that says which
// training run wrote the directory, what it trains, and whether it finished.
//
// A run writes it twice: "open" before the meta file and any model file is
// touched, and "closed" last, once every model file is closed, with the size
// and checksum of the meta file and of every model file. A directory is
// whole and of one run exactly when its record is closed and every file
// still matches it. The meta and model file formats are unchanged; a
// directory without a record (written before records existed) still loads.
//
//   ostra_run_record 1
//   run <16 hex digits>
//   train <key> <value...>        (zero or more: options and data identity)
//   files <number of model files>
//   open | closed
//   (closed only) <file> <size> <checksum>, for meta and model.0 ..
//   (closed only) end
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostra {

// The record's file name inside the model directory, and its first line.
constexpr const char* kRunRecordFile = "run";
constexpr const char* kRunRecordMagic = "ostra_run_record 1";

struct FileSum {
  std::string name;  // "meta" or "model.<n>"
  long long size = 0;
  std::uint64_t checksum = 0;
};

struct RunRecord {
  std::string run;  // the run's id
  // What the run trains (the options and data a resumed run must share), as
  // key and value texts; empty for a directory not written by training.
  std::vector<std::pair<std::string, std::string>> training;
  int files = 0;  // model files the run writes: model.0 .. model.<files-1>
  bool closed = false;
  std::vector<FileSum> sums;  // when closed: meta, then every model file
};

// A running 64-bit checksum over a sequence of bytes, fed in pieces of any
// size: the same bytes give the same value however they are cut.
class Checksum {
 public:
  void add(const void* bytes, size_t n);
  std::uint64_t value() const;

 private:
  std::uint64_t h_ = 0x243f6a8885a308d3ULL;
  std::uint64_t carry_ = 0;  // the bytes of an unfinished word
  int carried_ = 0;          // how many
  std::uint64_t size_ = 0;
};

// A fresh run id: 16 hex digits from the system's random source.
std::string new_run_id();

// The checksum of a file's bytes, and its size. A file that cannot be read
// throws an InputError naming it.
std::uint64_t file_checksum(const std::string& path, long long& size);

// Fills record.sums from the files of dir and marks it closed.
void close_run_record(const std::string& dir, RunRecord& record);

// Writes the record into dir through a temporary file and a rename, so a
// reader sees the old record or the new one, never a part.
void write_run_record(const std::string& dir, const RunRecord& record);

// Reads dir's record into record; false when dir has none. A record that
// cannot be read or is damaged throws an InputError naming it.
bool read_run_record(const std::string& dir, RunRecord& record);

// The loader's checks of a model directory. Before the model files are
// read: reads the record into record (false when dir has none) and refuses
// (InputError) one that is open, a run that has not finished. Once they
// have been read and found sound: refuses a directory whose meta file
// announces another number of files than record or whose meta or model
// files differ from what record holds (another run's files).
bool check_run_finished(const std::string& dir, RunRecord& record);
void check_run_files(const std::string& dir, int num_files, const RunRecord& record);

// The one warning line (with its line end) for a directory loaded without
// a run record.
std::string unrecorded_warning(const std::string& dir);

}  // namespace ostra
