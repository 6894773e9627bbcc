// The model directory writer: directory creation, the meta file, class
// records. The record body is the SparseVec codec of the model store.
#include "train/thread_model_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "io/output_file.h"
#include "train/fatal.h"
#include "model/model_dir_lock.h"
#include "model/model_store.h"
#include "data/problem.h"

namespace ostra {

namespace {

// Composes a path into buf; a path that does not fit ends the run rather
// than being truncated into the name of some other file.
template <typename... Args>
void compose(std::array<char, kPathBuffer>& buf, const char* format, Args... args) {
  const int n = std::snprintf(buf.data(), buf.size(), format, args...);
  if (n < 0 || n >= kPathBuffer) {
    std::string whole(static_cast<size_t>(n < 0 ? 0 : n) + 1, '\0');
    std::snprintf(whole.data(), whole.size(), format, args...);
    whole.pop_back();
    end_run("model path of " + std::to_string(n) + " characters is too long (at most " +
            std::to_string(kPathBuffer - 1) + "): " + whole);
  }
}

void ensure_directory(const char* dir) {
  const int err = make_directories(dir);
  if (err != 0) end_run(std::string("cannot create model directory ") + dir + ": " + reason(err));
}

}  // namespace

int make_directories(const std::string& path) {
  // Every prefix ending before a '/' is a parent; the path itself is last.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    const bool last = end == std::string::npos;
    if (!prefix.empty() && prefix.back() != '/') {
      if (mkdir(prefix.c_str(), 0777) != 0) {
        const int err = errno;
        // EEXIST also covers a directory made by another process or thread
        // between our look and our mkdir: all that matters is that it is a
        // directory now.
        if (err != EEXIST) return err;
        struct stat st;
        if (stat(prefix.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      }
    }
    if (last) return 0;
  }
}

std::string lock_model_directory(const char* model_name, bool* created) {
  const std::string dir = model_dir_name(model_name);
  struct stat before;
  if (created != nullptr) *created = stat(dir.c_str(), &before) != 0 && errno == ENOENT;
  if (const int err = make_directories(dir); err != 0)
    return "cannot create model directory " + dir + ": " + reason(err);
  ModelDirLock lock;
  std::string fault = lock.take(dir);
  if (fault.empty()) lock.keep_until_exit();
  return fault;
}

void remove_unused_model_directory(const char* model_name) {
  const std::string dir = model_dir_name(model_name);
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  bool only_lock = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != kLockFile) only_lock = false;
  }
  closedir(listing);
  if (only_lock && unlink((dir + "/" + kLockFile).c_str()) == 0) rmdir(dir.c_str());
}

bool model_paths_fit(const char* model_name, int num_files) {
  const std::string dir = model_dir_name(model_name);
  const std::string last_model = "/model." + std::to_string(num_files > 0 ? num_files - 1 : 0);
  const size_t longest = dir.size() + std::max(last_model.size(), size_t{5});
  return longest <= static_cast<size_t>(kPathBuffer - 1);
}

ThreadModelWriter::ThreadModelWriter(int num_nodes, int num_threads, Param& param)
    : num_nodes(num_nodes), num_threads(num_threads), param(param) {
  compose(dir_name, "%s", model_dir_name(param.model_name).c_str());
  ensure_directory(dir_name.data());
  compose(file_name, "%s/meta", dir_name.data());
}

ThreadModelWriter::ThreadModelWriter(int num_nodes, int num_threads, Param& param, int worker,
                                     int thread)
    : num_nodes(num_nodes), num_threads(num_threads), param(param) {
  compose(dir_name, "%s", model_dir_name(param.model_name).c_str());
  ensure_directory(dir_name.data());
  compose(file_name, "%s/model.%d", dir_name.data(), worker * num_threads + thread);
  errno = 0;
  stream = std::make_unique<std::ofstream>(file_name.data(),
                                           std::ios::out | std::ios::binary | std::ios::trunc);
  if (!*stream)
    end_run(std::string("cannot open model file ") + file_name.data() +
            " for writing: " + reason(errno));
}

void ThreadModelWriter::writeMeta() { writeMeta(num_nodes * num_threads); }

namespace {

[[noreturn]] void meta_failure(const OutputFailure& f) {
  if (f.step == OutputStep::create || f.step == OutputStep::open)
    throw std::runtime_error("cannot open meta file " + f.path + " for writing: " + reason(f.err));
  throw std::runtime_error("cannot write meta file " + f.path + ": " + reason(f.err));
}

}  // namespace

void ThreadModelWriter::writeMeta(int num_files) {
  // Under a temporary name, renamed when whole: a run killed while it writes
  // leaves the old meta file or the new one, never a cut one that every
  // later resume would refuse.
  std::string fault;
  try {
    OutputOptions options;
    options.wording = meta_failure;
    OutputFile meta(file_name.data(), options);
    writeMetaText(meta.stream(), Problem::K, Problem::label_name_list, Problem::D, num_files);
    meta.commit();
  } catch (const std::runtime_error& e) {
    fault = e.what();
  }
  // Ended once the temporary file is gone.
  if (!fault.empty()) end_run(fault);
}

void ThreadModelWriter::appendRecord(int k, const SparseVec& w) {
  writeRecord(*stream, k, w);
  if (!*stream)
    end_run(std::string("cannot write model file ") + file_name.data() + ": " + reason(errno));
}

void ThreadModelWriter::close() {
  if (!stream) return;
  errno = 0;
  stream->close();
  if (!*stream)
    end_run(std::string("cannot write model file ") + file_name.data() + ": " + reason(errno));
  stream.reset();
}

}  // namespace ostra
