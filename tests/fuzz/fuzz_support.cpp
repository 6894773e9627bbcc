/*
 * Gives the fuzz targets their file set-up, their check of refusals and the small text readers
 * their reference models are built on. A target writes its input below the scratch directory, runs
 * the loader on it and compares the outcome with its own reading of the same bytes. Failures of
 * the set-up and of the checks end in defect, which aborts, so callers need no error returns.
 * parse_count is different: it reports a bad word to its caller, since malformed input is expected
 * there.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

namespace ostra {

namespace fuzz_support {

void defect(const std::string& what) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

const std::string& scratch_dir() {
  static const std::string dir = [] {
    struct stat st;
    const std::string base =
        stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string d = base + "/ostra-fuzz-" + std::to_string(getpid());
    // EEXIST is accepted because process ids are reused: a crashed run may have left a directory
    // of the same name.
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST)
      defect("cannot create scratch directory " + d);
    // Removed when the fuzzing run ends normally; kept after a crash. The
    // handler runs after static strings are destroyed, so it keeps a copy.
    static char kept[512];
    std::snprintf(kept, sizeof kept, "%s", d.c_str());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(kept, ignored);
    });
    return d;
  }();
  return dir;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) defect("cannot create " + path);
  // Empty input skips fwrite, where data may be null; fopen has already left an empty file.
  if (size > 0 && std::fwrite(data, 1, size, f) != size) defect("cannot write " + path);
  // Buffered bytes may reach the disk only at close, so a full disk can first show here.
  if (std::fclose(f) != 0) defect("cannot close " + path);
}

void check_rejection(const Outcome& run, const std::vector<std::string>& must_name_one_of) {
  const std::string& line = run.message;
  // Every fuzzed file is written and readable; only a file the input does not
  // provide (a model file the meta file announces) fails to open.
  const bool unopened = line.find(": cannot be opened (No such file") != std::string::npos;
  if ((run.kind == InputErrorKind::file) != unopened)
    defect("refusal of the wrong kind (file or content): [" + line + "]");
  if (line.size() < 2) defect("rejected input with an empty message: [" + line + "]");
  if (line.find('\n') != std::string::npos)
    defect("rejected input with a message of more than one line: [" + line + "]");
  for (const std::string& name : must_name_one_of)
    if (line.find(name) != std::string::npos) return;
  defect("message does not say where the fault is: [" + line + "]");
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<std::string> ref_split(const std::string& text, char delimiter) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == delimiter) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // Only a non-empty last piece is kept: "a,,b," gives "a", "", "b", and "," gives one empty
  // piece.
  if (!piece.empty()) out.push_back(piece);
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (is_space(static_cast<unsigned char>(c))) {
      // The test keeps runs of white space, and leading ones, from producing empty words.
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

bool parse_count(const std::string& word, long* value) {
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good word.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < 0 || v > INT_MAX) return false;
  *value = v;
  return true;
}

}  // namespace fuzz_support

}  // namespace ostra
