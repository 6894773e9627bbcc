// Reading and checking the run record, and the checksum. The checksum is a 64-bit
// multiply-xorshift over 8-byte little-endian words: it is there to tell the
// files of one run from those of another or from a cut file, not to resist
// an adversary, and it must not slow down a load.
#include "model/run_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "io/error.h"

namespace ostra {

namespace {

// For a fixed h each step can be undone (the multiplier is odd), so two different words never give
// the same result, and a difference in h is carried through every later word.
std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

}  // namespace

// Bytes are grouped into words by their place in the whole sequence, not in one call. Adding 3
// bytes and then 10 carries 3, completes a word with the next 5 and carries the last 5, just as
// adding 13 at once does.
void Checksum::add(const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  size_ += n;
  while (n > 0 && carried_ != 0) {
    carry_ |= static_cast<std::uint64_t>(*p++) << (8 * carried_);
    --n;
    if (++carried_ == 8) {
      h_ = mix(h_, carry_);
      carry_ = 0;
      carried_ = 0;
    }
  }
  // Any bytes left here start on a word boundary, since the loop above stops only when the carried
  // word is complete or the input is used up.
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    // p may be unaligned, so the word is copied out rather than read through a cast pointer.
    std::memcpy(&word, p, 8);
    h_ = mix(h_, word);
  }
  for (; n > 0; --n) carry_ |= static_cast<std::uint64_t>(*p++) << (8 * carried_++);
}

// The carried bytes are mixed into a temporary, so the state stays as it was and add() may go on
// afterwards.
std::uint64_t Checksum::value() const {
  // The size goes in last, so a tail padded with zeros cannot collide.
  return mix(carried_ != 0 ? mix(h_, carry_) : h_, size_);
}

std::uint64_t file_checksum(const std::string& path, long long& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(InputErrorKind::file, path, "cannot be opened ({})", std::strerror(errno));
  std::vector<char> block(1 << 20);
  Checksum sum;
  size = 0;
  for (;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    // The last, short read sets the fail state but still delivers bytes, so the loop goes by the
    // byte count.
    if (n <= 0) break;
    sum.add(block.data(), static_cast<size_t>(n));
    size += n;
  }
  if (in.bad()) refuse(InputErrorKind::file, path, "read error");
  return sum.value();
}

// When the file is missing, record is left untouched; otherwise it is reset before the first line
// is parsed.
bool read_run_record(const std::string& dir, RunRecord& record) {
  const std::string path = dir + "/" + kRunRecordFile;
  std::ifstream in(path);
  if (!in) {
    if (errno == ENOENT) return false;
    refuse(InputErrorKind::file, path, "cannot be opened ({})", std::strerror(errno));
  }
  record = RunRecord{};
  std::string line;
  long number = 0;
  const auto next = [&](const char* what) {
    // Counted before the read, so damaged() names the line last read.
    ++number;
    if (!std::getline(in, line))
      refuse(InputErrorKind::content, path,
             "the record ends before {} (a training run still writing it, or a damaged file)",
             what);
  };
  const auto damaged = [&]() {
    refuse(InputErrorKind::content, fmt::format("{}:{}", path, number), "damaged run record");
  };
  next("its first line");
  if (line != kRunRecordMagic) damaged();
  next("the run id");
  if (line.rfind("run ", 0) != 0) damaged();
  record.run = line.substr(4);
  for (;;) {
    next("the file count");
    // The first line without the prefix is kept in line and parsed below as the file count.
    if (line.rfind("train ", 0) != 0) break;
    const size_t blank = line.find(' ', 6);
    if (blank == std::string::npos) damaged();
    // The key ends at the first blank and the value keeps its own: "train c 0.5 x" gives "c" and
    // "0.5 x".
    record.training.emplace_back(line.substr(6, blank - 6), line.substr(blank + 1));
  }
  std::istringstream files(line);
  std::string key;
  if (!(files >> key >> record.files) || key != "files" || record.files < 0) damaged();
  next("its state");
  if (line == "open") return true;
  if (line != "closed") damaged();
  record.closed = true;
  // One more line than files, as meta comes first: for files 2, meta, model.0 and model.1.
  for (int n = 0; n <= record.files; ++n) {
    next("the end of its file list");
    std::istringstream fields(line);
    FileSum s;
    std::string sum;
    if (!(fields >> s.name >> s.size >> sum) || sum.size() != 16) damaged();
    s.checksum = std::strtoull(sum.c_str(), nullptr, 16);
    if (s.name != (n == 0 ? std::string("meta") : "model." + std::to_string(n - 1))) damaged();
    record.sums.push_back(s);
  }
  next("its \"end\" line");
  if (line != "end") damaged();
  return true;
}

std::string unrecorded_warning(const std::string& dir) {
  return "warning: " + dir +
         " has no run record (written by an earlier version?): whether it is whole "
         "and of one run was not checked\n";
}

bool check_run_finished(const std::string& dir, RunRecord& record) {
  if (!read_run_record(dir, record)) return false;
  // writeModelDir leaves training empty, which tells an interrupted save from an interrupted
  // training run.
  if (!record.closed && record.training.empty())
    refuse(InputErrorKind::content, dir,
           "the model being saved into it (run {}) was not finished (interrupted? save or prune "
           "it again)",
           record.run);
  if (!record.closed)
    refuse(InputErrorKind::content, dir,
           "training run {} has not finished writing this model (interrupted? continue it with "
           "ostrafit -r)",
           record.run);
  return true;
}

// Needs a record that check_run_finished accepted: an open one has no sums, so no file would be
// compared.
void check_run_files(const std::string& dir, int num_files, const RunRecord& record) {
  if (record.files != num_files)
    refuse(InputErrorKind::content, dir,
           "meta announces {} model files, training run {} wrote {}; the meta file is not this "
           "run's",
           num_files, record.run, record.files);
  for (const FileSum& s : record.sums) {
    long long size = 0;
    const std::uint64_t checksum = file_checksum(dir + "/" + s.name, size);
    if (size != s.size || checksum != s.checksum)
      refuse(InputErrorKind::content, dir + "/" + s.name,
             "is not the file training run {} wrote ({}); the model directory is not of one run",
             record.run,
             size != s.size ? fmt::format("{} bytes where it wrote {}", size, s.size)
                            : std::string("same size, other content"));
  }
}

}  // namespace ostra
