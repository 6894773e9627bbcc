// Preparing and closing a run's model directory. A resumed run keeps only
// what it can prove is its own: the directory's record must name the same
// options and data, and only whole records of the files that run wrote are
// kept; with -s a class's weights depend on nothing else, so the kept and
// the newly trained records together are the model an uninterrupted run
// would have written.
#include "train/run_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "data/row_form.h"
#include "train/fatal.h"
#include "io/error.h"
#include "model/model_store.h"
#include "train/thread_model_writer.h"

namespace ostra {

namespace {

// The shortest decimal form that reads back as v, so that the record is
// exact and its lines read as the options were given.
std::string exact(double v) {
  char text[40];
  for (int digits = 15;; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (digits == 17 || std::strtod(text, nullptr) == v) return text;
  }
}

// The checksum of everything the reader made of the training file that
// training depends on: rows, labels (summed in rows), class names, D.
std::string data_identity(const Problem& train, const RowFigures& rows) {
  Checksum sum = rows.rows_sum;
  for (const std::string& name : Problem::label_name_list) sum.add(name.c_str(), name.size() + 1);
  char text[100];
  std::snprintf(text, sizeof text, "%d %d %d %016" PRIx64, train.N, Problem::D, Problem::K,
                sum.value());
  return text;
}

std::string meta_text(int num_files) {
  std::ostringstream out;
  writeMetaText(out, Problem::K, Problem::label_name_list, Problem::D, num_files);
  return out.str();
}

// A meta text without its last line, the file count, which a resumed run
// may change.
std::string without_count(const std::string& text) {
  const size_t last = text.rfind("num_files ");
  return last == std::string::npos ? text : text.substr(0, last);
}

// The meta file's text; "" when there is none.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Takes the whole records of one model file of the earlier run: reading
// stops at the first record that is cut short or damaged (the one being
// written when the run ended). A class met twice keeps its first record.
void keep_whole_records(const std::string& path, std::vector<char>& kept,
                        std::vector<SparseVec>& weights, long& kept_classes) {
  std::ifstream in(path, std::ios::binary);
  SparseVec pairs;
  int32_t k = 0;
  while (in.read(reinterpret_cast<char*>(&k), sizeof k) && k >= 0 && k < Problem::K &&
         (in >> pairs)) {
    for (const auto& [j, v] : pairs)
      if (j < 0 || j >= Problem::D || !std::isfinite(v)) return;
    if (kept[k]) continue;
    kept[k] = 1;
    weights[k].swap(pairs);
    ++kept_classes;
  }
}

// Whether the file name of dir still has the size and checksum that the
// finished run's record gives it. A file that fails is another run's or was
// damaged afterwards: its records are trained again, never carried into a
// record that would vouch for them.
bool matches_closed_record(const std::string& dir, const std::string& name,
                           const RunRecord& record) {
  for (const FileSum& sum : record.sums) {
    if (sum.name != name) continue;
    try {
      long long size = 0;
      const std::uint64_t checksum = file_checksum(dir + "/" + name, size);
      return size == sum.size && checksum == sum.checksum;
    } catch (const InputError&) {
      return false;
    }
  }
  return false;
}

// Empties the model files 0 .. count - 1 of dir that exist. One that cannot
// be opened for writing refuses the run here, before the record claims the
// directory, since its records would outlive the record that disowns them.
void clear_model_files(const std::string& dir, int count) {
  for (int n = 0; n < count; ++n) {
    const std::string path = dir + "/model." + std::to_string(n);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd >= 0) {
      close(fd);
    } else if (errno != ENOENT) {
      throw InputError(InputErrorKind::file,
                       "cannot open model file " + path + " for writing: " + reason(errno));
    }
  }
}

// The directory's record, if it has one that reads; a damaged one counts
// as none here, since a fresh run replaces it anyway.
bool read_run_record_quietly(const std::string& dir, RunRecord& record) {
  try {
    return read_run_record(dir, record);
  } catch (const InputError&) {
    return false;
  }
}

// "" when the directory's earlier run trained what this run trains, else
// what differs.
std::string foreign_run(const RunRecord& old,
                        const std::vector<std::pair<std::string, std::string>>& mine) {
  if (old.training.empty()) return "it was not written by a training run";
  // The rows' form follows from the data, which "data" compares; it
  // describes the model for ostrapredict, and a record written before it
  // was recorded lacks it.
  const auto compared = [](const std::string& key) { return key != kRowFormKey; };
  for (const auto& [key, value] : mine) {
    if (!compared(key)) continue;
    std::string theirs = "(none)";
    for (const auto& [k, v] : old.training)
      if (k == key) theirs = v;
    if (theirs == value) continue;
    if (key == "data")
      return "it was trained on other data (rows, labels or class names differ from this "
             "training file's)";
    return "it was trained with " + key + " " + theirs + ", this run has " + value;
  }
  // A key the old run recorded and this one lacks (an option given then and
  // not now) differs as well.
  for (const auto& [key, value] : old.training) {
    if (!compared(key)) continue;
    bool mine_too = false;
    for (const auto& entry : mine) mine_too = mine_too || entry.first == key;
    if (!mine_too) return "it was trained with " + key + " " + value + ", this run has (none)";
  }
  return "";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> training_identity(const Param& param,
                                                                   const Problem& train,
                                                                   const RowFigures& rows) {
  std::vector<std::pair<std::string, std::string>> identity = {
      {"lambda", exact(param.lambda)},
      {"cost", exact(param.cost)},
      {"seed", param.seed ? std::to_string(*param.seed) : "none"},
      {"data", data_identity(train, rows)}};
  identity.push_back({kRowFormKey, rows.unit_rows ? kUnitRows : kAnyRows});
  // Only a run with -e records it, so a run without -e matches, and resumes,
  // a directory whose record has no such entry.
  if (param.stop_eps) identity.push_back({"early_stop", exact(*param.stop_eps)});
  return identity;
}

std::string prepare_run(Param& param, const Problem& train, const RowFigures& rows,
                        int worker_files, RunPlan& plan) {
  plan.dir = model_dir_name(param.model_name);
  plan.worker_files = worker_files;
  plan.kept.assign(Problem::K, 0);
  plan.kept_classes = 0;
  plan.damaged_files.clear();
  plan.record = RunRecord{};
  plan.record.training = training_identity(param, train, rows);
  const std::string refused = "cannot resume " + plan.dir + ": ";
  try {
    std::vector<SparseVec> kept_weights;
    if (param.resume) {
      RunRecord old;
      const bool recorded = read_run_record(plan.dir, old);
      const std::string meta = file_text(plan.dir + "/meta");
      // A run ended before it wrote anything leaves nothing to resume from
      // and nothing to refuse: every class is trained.
      if (!recorded && !meta.empty())
        return refused +
               "it holds no run record (an earlier version wrote it); "
               "train it without -r";
      if (const std::string why = recorded ? foreign_run(old, plan.record.training) : "";
          !why.empty())
        return refused + why;
      if (!meta.empty() && without_count(meta) != without_count(meta_text(0)))
        return refused +
               "its meta file does not describe this training file (classes, "
               "names or features differ)";
      kept_weights.resize(Problem::K);
      for (int n = 0; n < old.files; ++n) {
        const std::string name = "model." + std::to_string(n);
        if (old.closed && !matches_closed_record(plan.dir, name, old)) {
          plan.damaged_files.push_back(name);
          continue;
        }
        keep_whole_records(plan.dir + "/" + name, plan.kept, kept_weights, plan.kept_classes);
      }
    } else {
      RunRecord old;
      if (read_run_record_quietly(plan.dir, old) && !old.closed && !old.training.empty())
        std::cerr << plan.dir +
                         " held an interrupted training run; training from the start "
                         "(ostrafit -r resumes instead)\n";
      // A fresh run empties the files it is going to write before its record
      // says that the directory is this training's: killed in between, the
      // next -r finds another run's record or empty files, never another
      // training's records under this training's name. Files beyond its
      // count are not in its record, so no resume reads them.
      clear_model_files(plan.dir, worker_files);
    }
    plan.record.files = worker_files + (plan.kept_classes > 0 ? 1 : 0);
    // The kept records go first, under the number after the threads' files:
    // until the new record replaces the old one the earlier files stay as
    // they were, so an interruption here loses nothing.
    if (plan.kept_classes > 0)
      write_file_atomically(plan.dir + "/model." + std::to_string(worker_files),
                            [&](std::ostream& out) {
                              for (int k = 0; k < Problem::K; ++k)
                                if (plan.kept[k]) writeRecord(out, k, kept_weights[k]);
                            });
    plan.record.run = new_run_id();
    write_run_record(plan.dir, plan.record);
    if (param.resume) {
      for (const std::string& name : plan.damaged_files)
        std::cerr << plan.dir + "/" + name +
                         " does not match the finished run's record: its classes are trained "
                         "again\n";
      std::cerr << "resuming " + plan.dir + ": " + std::to_string(plan.kept_classes) + " of " +
                       std::to_string(Problem::K) + " classes kept\n";
    }
  } catch (const InputError& e) {
    return e.what();
  }
  ThreadModelWriter meta(1, worker_files, param);
  meta.writeMeta(plan.record.files);
  return "";
}

void sum_model_files(const Param& param, int first, int count, std::vector<std::uint64_t>& sums) {
  const std::string dir = model_dir_name(param.model_name);
  try {
    for (int n = first; n < first + count; ++n) {
      long long size = 0;
      sums[2 * n + 1] = file_checksum(dir + "/model." + std::to_string(n), size);
      sums[2 * n] = static_cast<std::uint64_t>(size);
    }
  } catch (const InputError& e) {
    end_run(e.what());
  }
}

ModelSize close_run(RunPlan& plan, const std::vector<std::uint64_t>& sums) {
  ModelSize size;
  RunRecord& record = plan.record;
  try {
    record.sums.clear();
    FileSum meta{"meta", 0, 0};
    meta.checksum = file_checksum(plan.dir + "/meta", meta.size);
    record.sums.push_back(meta);
    for (int n = 0; n < record.files; ++n) {
      FileSum file{"model." + std::to_string(n), 0, 0};
      if (n < plan.worker_files) {
        file.size = static_cast<long long>(sums[2 * n]);
        file.checksum = sums[2 * n + 1];
      } else {  // the kept records, written by this process
        file.checksum = file_checksum(plan.dir + "/" + file.name, file.size);
      }
      record.sums.push_back(file);
    }
    record.closed = true;
    write_run_record(plan.dir, record);
    long long model_bytes = 0;
    for (const FileSum& s : record.sums) {
      size.bytes += s.size;
      if (s.name != "meta") model_bytes += s.size;
    }
    struct stat st;
    if (stat((plan.dir + "/" + kRunRecordFile).c_str(), &st) == 0) size.bytes += st.st_size;
    // Every class has exactly one record: its head, then a pair per weight.
    size.weights = (model_bytes - kRecordHeadBytes * Problem::K) / kPairBytes;
  } catch (const InputError& e) {
    end_run(e.what());
  }
  return size;
}

}  // namespace ostra
