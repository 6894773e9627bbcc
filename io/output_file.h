// The one output file of every program. A regular file (or a new name) is
// written under NAME.tmp-XXXXXX beside its target and renamed over it by
// commit(): a run that fails leaves no cut file, and an existing file of the
// name stays as it was. A target that exists and is not a regular file (a
// character device, a FIFO) is written in place, since a rename would
// replace the node itself; so is standard output ("-", where the caller
// allows it). Writes are buffered.
//
// In the header-last mode the text written is the body of a file whose first
// line is known only at the end (a count of the lines, say): the body waits
// in an anonymous spool file, beside the target or, for an output written in
// place, in the system's temporary directory; commit(header) writes the
// header, then the body.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

enum class OutputStep {
  create,        // the temporary file beside the target
  open,          // a target written in place
  write,         // the target or the spool
  close,         // the last write and the close
  rename,        // the temporary file over the target
  spool_create,  // the header-last mode's spool
  spool_read,
};

// A failure, for the caller to word: the programs' messages predate this
// file and each keeps its own.
struct OutputFailure {
  OutputStep step;
  const std::string& path;  // the target as the caller named it
  int err;                  // errno; 0 when there is none
  bool in_place;            // standard output or a device or FIFO
};

// Throws the caller's error for the failure (it must not return).
using OutputFailureWording = void (*)(const OutputFailure&);

struct OutputOptions {
  bool dash_is_standard_output = false;
  bool header_last = false;
  // A write error is kept and raised by commit(), as a stream's failbit
  // would be, so that a run's progress output stays as it would have been.
  bool write_errors_at_commit = false;
  // nullptr: "cannot create NAME.tmp-XXXXXX: <reason>" when the temporary
  // file cannot be made, "cannot write NAME: <reason>" for the rest.
  OutputFailureWording wording = nullptr;
};

class OutputFile : private std::streambuf {
 public:
  // Creates the temporary file (or opens the target in place); throws the
  // wording's error on failure.
  explicit OutputFile(const std::string& path, const OutputOptions& options = {});
  // Without commit(): removes the temporary file; what an output written in
  // place was given is passed on, as a stream's buffer would be at exit.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Room for at least n more bytes at the returned pointer; advance() then
  // records how many were used.
  char* reserve(size_t n) {
    if (static_cast<size_t>(epptr() - pptr()) < n) make_room(n);
    return pptr();
  }
  void advance(size_t n) { pbump(static_cast<int>(n)); }
  void write(const char* data, size_t n);
  void write(std::string_view text) { write(text.data(), text.size()); }
  // The same buffer as a stream, for text formatted with <<; a failure
  // raised inside it reaches the caller.
  std::ostream& stream() { return stream_; }

  // Writes what is buffered (after the header, in the header-last mode),
  // closes and renames into place; throws on any failure.
  void commit(std::string_view header = {});

 private:
  int overflow(int c) override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;

  void make_room(size_t n);
  void flush();
  bool write_all(int fd, const char* data, size_t n);
  [[noreturn]] void fail(OutputStep step, int err);
  void copy_spool();
  void release();  // closes the files and removes the temporary one

  std::string path_;
  OutputOptions options_;
  std::string temp_;       // the temporary file's name until it is renamed
  int fd_ = -1;            // the temporary file, or the target in place
  bool in_place_ = false;  // fd_ is the target itself
  bool owns_fd_ = true;    // false for standard output
  int spool_ = -1;         // the header-last body
  bool spooling_ = false;  // the buffer's text goes to the spool
  int write_error_ = 0;    // a kept write error (write_errors_at_commit)
  bool committed_ = false;
  std::vector<char> buf_;
  std::ostream stream_;
};

}  // namespace ostra
