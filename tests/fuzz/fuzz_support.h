// Shared pieces of the fuzz targets: the exception that replaces the common
// module's error exit, a scratch directory per process, and capture of the
// module's standard error output.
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

namespace fuzz_support {

// Thrown where the module would have called exit(status).
struct ExitCalled {
  int status;
};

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

// What one call of the code under test did: the exit it attempted, if any,
// and everything it wrote to std::cerr.
struct Outcome {
  bool rejected = false;
  ExitCalled exit_seen{0};
  std::string output;
};

template <typename Call>
Outcome run_capturing(Call call) {
  Outcome out;
  CaptureStderr capture;
  try {
    call();
  } catch (const ExitCalled& e) {
    out.rejected = true;
    out.exit_seen = e;
  }
  out.output = capture.text();
  return out;
}

// Checks what a rejected input left: status 1 and, as the last thing
// written, one non-empty line that contains `must_name` when that is given.
void check_rejection(const ExitCalled& e, const std::string& output,
                     const std::vector<std::string>& must_name_one_of);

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
