// What a training run does with its model directory before the first class
// and after the last: the run record (open, then closed), the meta file and,
// for a resumed run (-r), the records an earlier run of the same training
// left whole, gathered into one model file of their own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "train/options.h"
#include "data/problem.h"
#include "model/run_record.h"
#include "train/row_figures.h"

namespace ostra {

struct RunPlan {
  std::string dir;       // "model_dir.<model name>"
  RunRecord record;      // this run's record
  int worker_files = 0;  // model.0 .. model.<worker_files-1>, one per solving thread
  // Per class: whether a resumed run keeps its record (in model.<worker_files>).
  std::vector<char> kept;
  long kept_classes = 0;
  // The finished run's model files that no longer match its record, whose
  // classes a resumed run trains again.
  std::vector<std::string> damaged_files;
};

// What a run trains, as the record's "train" lines: lambda, cost and seed
// exactly, the data's size and checksum (rows, labels, class names), and
// whether every row is of unit length (kRowFormKey, which a resumed run does
// not compare: it follows from the data). rows are the figures of train's
// rows, which train itself need not hold.
std::vector<std::pair<std::string, std::string>> training_identity(const Param& param,
                                                                   const Problem& train,
                                                                   const RowFigures& rows);

// Rank 0, under the directory's lock, once the training file is read:
// writes the open record and the meta file (announcing worker_files model
// files, one more when classes are kept); with param.resume first checks
// that the directory's record belongs to this training and keeps the whole
// records. Returns "" or the one line that refuses the run.
std::string prepare_run(Param& param, const Problem& train, const RowFigures& rows,
                        int worker_files, RunPlan& plan);

// Size and checksum of the model files first .. first + count - 1 of the
// model directory of param, as slots 2n and 2n + 1 of sums (sized by the
// caller): each process sums the files its own threads wrote, so the record
// needs no file system shared with rank 0. Ends the run on a fault.
void sum_model_files(const Param& param, int first, int count, std::vector<std::uint64_t>& sums);

// Rank 0, once every model file is closed and sums holds the size and
// checksum of every thread's file: writes the closed record and returns the
// summary line's figures. Ends the run on a fault.
struct ModelSize {
  long long weights = 0;
  long long bytes = 0;  // every file of the run
};
ModelSize close_run(RunPlan& plan, const std::vector<std::uint64_t>& sums);

}  // namespace ostra
