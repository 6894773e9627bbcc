// An output written to a temporary file beside its target and renamed into
// place only when complete, so that a failed run leaves no half-written file.
#pragma once

#include <cstdio>
#include <string>

namespace ostra {

// An anonymous read-write file for work that precedes an output: created as
// NAME.tmp-XXXXXX beside the output path and unlinked at once, so that it
// shares the output's file system and no run, however it ends, leaves it
// behind. For "-" (standard output) it lies in the system's temporary
// directory. Throws std::runtime_error naming the output on failure.
std::FILE* open_scratch_beside(const std::string& path);

class OutputFile {
 public:
  // Opens NAME.tmp-XXXXXX in the target's directory; "-" writes to standard
  // output directly. Throws std::runtime_error naming the file on failure.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return stream_; }
  // Writes n bytes; throws on a write error.
  void write(const char* data, size_t n);
  // Flushes, closes and renames into place; throws on any failure.
  void commit();

 private:
  std::string path_;
  std::string temp_;
  std::FILE* stream_ = nullptr;
};

}  // namespace ostra
