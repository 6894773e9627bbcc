// Writer of one file of a binary model directory "model_dir.<model name>":
// either the text meta file "meta" (master) or one thread's binary model file
// "model.<n>" (worker thread), n = worker * num_threads + thread.
//
// Every construction makes sure the directory exists, creating missing
// parents; several processes and threads may do so at the same moment.
// Every fault (a path that does not fit in kPathBuffer - 1 characters, a
// directory that cannot be created, a file that cannot be opened, a failed
// write or close) is reported with the path and the system's reason and ends
// the run through end_run: a model that is silently incomplete is worse
// than no model.
#pragma once

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "model/model_dir_lock.h"
#include "train/options.h"
#include "data/types.h"

namespace ostra {

// Size of the buffers paths are composed in, terminating NUL included.
constexpr int kPathBuffer = 1000;

// Creates the model directory of model_name and takes the exclusive lock on
// its lock file for the rest of the process's life, so that two runs never
// write the same model at once. Returns "" on success, else the line to
// report (the directory in use by another run, or the system's reason).
// created: set to whether the directory did not exist before.
std::string lock_model_directory(const char* model_name, bool* created = nullptr);

// Removes the model directory of model_name when it holds nothing but its
// lock file: a run that made it and then refused its training file leaves
// no directory behind. Anything else in it (another run's files) keeps it.
void remove_unused_model_directory(const char* model_name);

class ThreadModelWriter {
 public:
  // Meta writer: creates the directory; opens nothing until writeMeta.
  ThreadModelWriter(int num_nodes, int num_threads, Param& param);
  // Thread writer for worker `worker` (rank - 1), thread `thread`: creates
  // the directory and opens (creating or emptying) its model file.
  ThreadModelWriter(int num_nodes, int num_threads, Param& param, int worker, int thread);

  // Writes the four meta lines from the Problem statics K, label_name_list
  // and D and the file count num_nodes * num_threads.
  void writeMeta();
  // The same with another file count: a resumed run adds the file of the
  // records it kept.
  void writeMeta(int num_files);

  // Appends the class record: int32 class k, then w in the record body form.
  void appendRecord(int k, const SparseVec& w);

  // Closes the model file, reporting a failed flush or close. Called by the
  // thread once it has received its end-of-work batch.
  void close();

  int num_nodes;
  int num_threads;
  std::array<char, kPathBuffer> dir_name;
  std::array<char, kPathBuffer> file_name;
  std::unique_ptr<std::ofstream> stream;  // none for the meta writer
  Param& param;
};

// Creates directory path with its missing parents, like mkdir -p; an existing
// directory (also one created by a concurrent caller) counts as success.
// Returns 0, or the errno of the first failure (ENOTDIR when a component
// exists but is not a directory).
int make_directories(const std::string& path);

// Whether every path of a model directory for model_name with num_files
// model files (the directory, its meta file, model.0 .. model.<num_files-1>)
// fits in kPathBuffer - 1 characters.
bool model_paths_fit(const char* model_name, int num_files);

}  // namespace ostra
