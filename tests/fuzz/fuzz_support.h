// Shared pieces of the fuzz targets: a scratch directory per process, capture
// of the module's standard error output, and the check of a refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/error.h"

namespace ostra {

namespace fuzz_support {

// Ends the fuzzing run with a report: libFuzzer saves the input as a crash.
[[noreturn]] void defect(const std::string& what);

// A directory of this process's own (under /dev/shm when it exists), created
// on first use and removed at a normal exit.
const std::string& scratch_dir();

// Writes bytes to path, replacing the file; a failure is a defect of the
// fuzzing set-up, not of the input.
void write_file(const std::string& path, const uint8_t* data, size_t size);

// Routes std::cerr into a string for as long as the object lives.
class CaptureStderr {
 public:
  CaptureStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// What one call of the code under test did: the InputError it raised, if
// any, and everything it wrote to std::cerr.
struct Outcome {
  bool rejected = false;
  InputErrorKind kind = InputErrorKind::content;
  std::string message;
  std::string output;
};

template <typename Call>
Outcome run_capturing(Call call) {
  Outcome out;
  CaptureStderr capture;
  try {
    call();
  } catch (const InputError& e) {
    out.rejected = true;
    out.kind = e.kind;
    out.message = e.what();
  }
  out.output = capture.text();
  return out;
}

// Checks a rejected input's message: one non-empty line that contains one
// of must_name_one_of, and of the file kind exactly when a file is missing.
void check_rejection(const Outcome& run, const std::vector<std::string>& must_name_one_of);

// Equal values, bit for bit (so -0.0 differs from 0.0 and NaNs compare by
// payload).
bool same_bits(double a, double b);

// Pieces of text between occurrences of delimiter; one trailing empty piece
// is dropped and an empty text gives none. Written from the format's
// definition, independently of the module's own function.
std::vector<std::string> ref_split(const std::string& text, char delimiter);

// The C locale's white space, which separates words in model files.
inline bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The white-space-separated words of a text.
std::vector<std::string> words_of(const std::string& text);

// A count as the loader accepts it: a whole decimal integer 0..INT_MAX.
bool parse_count(const std::string& word, long* value);

}  // namespace fuzz_support

}  // namespace ostra
