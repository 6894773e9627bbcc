// End-to-end runs of ostrafit under mpiexec: dispatch messages, the model
// directory it leaves, and the faults that must end a run (never hang it).
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/train/driver_fixtures.h"
#include "tests/train/driver_runs.h"
#include "tests/train/same_bits.h"

namespace ostra {

namespace {

// Runs mpiexec with args in the current directory. Ranks are not pinned to
// single cores, so the threads of a worker do not share one.
RunResult mpirun(const std::string& args) {
  return run_logged(std::string(OSTRA_MPIEXEC) + " " + OSTRA_MPIEXEC_FLAGS + " " + args);
}

std::string ostrafit() { return OSTRAFIT; }

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct DataSet {
  std::vector<std::string> names;  // in order of first appearance
  int N = 0;
  int D = 0;
};

// K classes c0..c(K-1) in order of first appearance, a few with a second
// label, three features per row; K = 0 gives rows without labels.
DataSet write_data(const std::string& path, int K) {
  DataSet ds;
  ds.N = std::max(30, 3 * K);
  std::ostringstream out;
  int largest = 0;
  for (int i = 0; i < ds.N; ++i) {
    if (K > 0) {
      out << "c" << i % K;
      if (i % 4 == 0) out << ",c" << (i + 1) % K;
      out << " ";
    }
    const int own = 2 + (K > 0 ? i % K : 0);
    const int noise = 2 + K + i % 7;
    out << "1:0.5 " << own << ":1 " << noise << ":0.3\n";
    largest = std::max({largest, own, noise});
  }
  spit(path, out.str());
  for (int k = 0; k < K; ++k) ds.names.push_back("c" + std::to_string(k));
  ds.D = largest + 1;
  return ds;
}

// The model directory: the exact meta file, every announced file present,
// every class in exactly one well-formed record of exactly one file.
void check_model(const std::string& name, const DataSet& ds, int num_files, bool fresh) {
  const std::string dir = "model_dir." + name;
  std::string meta = "nr_class " + std::to_string(ds.names.size()) + "\nlabel ";
  for (const auto& n : ds.names) meta += n + " ";
  meta +=
      "\nnr_feature " + std::to_string(ds.D) + "\nnum_files " + std::to_string(num_files) + "\n";
  EXPECT_EQ(slurp(dir + "/meta"), meta);

  const int K = static_cast<int>(ds.names.size());
  std::vector<int> seen(K, 0);
  for (int n = 0; n < num_files; ++n) {
    const std::string path = dir + "/model." + std::to_string(n);
    ASSERT_TRUE(exists(path)) << path;
    for (const Record& r : read_records(path)) {
      ASSERT_TRUE(r.label >= 0 && r.label < K) << path << ": class " << r.label;
      ++seen[r.label];
      std::set<int> features;
      for (const auto& [f, w] : r.pairs) {
        EXPECT_TRUE(f >= 0 && f < ds.D) << path << ": feature " << f;
        EXPECT_TRUE(features.insert(f).second) << path << ": feature " << f << " twice";
        EXPECT_TRUE(w != 0.0 && std::isfinite(w)) << path << ": weight " << w;
      }
    }
  }
  for (int k = 0; k < K; ++k) EXPECT_EQ(seen[k], 1) << "records of class " << k;
  if (fresh) {
    EXPECT_FALSE(exists(dir + "/model." + std::to_string(num_files)));
  }
}

std::vector<int> labels_solved(const std::string& log) {
  std::vector<int> values;
  const std::string key = "#labels_solved=";
  for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) {
    const size_t digits = p + key.size();
    const size_t end = log.find_first_not_of("0123456789", digits);
    EXPECT_TRUE(end != digits && end != std::string::npos && log[end] == '\n') << log.substr(p, 40);
    values.push_back(std::stoi(log.substr(digits, end - digits)));
  }
  return values;
}

void check_log(const RunResult& r, const DataSet& ds, int P, int T,
               const std::vector<int>& solved) {
  EXPECT_EQ(r.status, 0) << r.log;
  // Each line of the driver is written at once, so it stays whole even
  // when other processes' output lands right before it.
  EXPECT_EQ(count(r.log, "N=" + std::to_string(ds.N) + "\n"), 1) << r.log;
  EXPECT_EQ(count(r.log, "d=4\n"), 1) << r.log;  // bias + 3 features per row
  EXPECT_EQ(count(r.log, "D=" + std::to_string(ds.D) + "\n"), 1) << r.log;
  EXPECT_EQ(count(r.log, "K=" + std::to_string(ds.names.size()) + "\n"), 1) << r.log;
  EXPECT_EQ(labels_solved(r.log), solved) << r.log;
  for (int rank = 1; rank < P; ++rank)
    for (int t = 0; t < T; ++t)
      EXPECT_EQ(count(r.log, "rank=" + std::to_string(rank) + ", thread=" + std::to_string(t) +
                                 ", done.\n"),
                1)
          << r.log;
  EXPECT_EQ(count(r.log, ", done."), (P - 1) * T) << r.log;
  EXPECT_EQ(count(r.log, "overall train time="), 1) << r.log;
}

struct Case {
  const char* label;
  int P, T, K, batch;
  const char* model;
  std::vector<int> solved;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class TrainRun : public ScratchDir, public ::testing::WithParamInterface<Case> {};

TEST_P(TrainRun, EveryClassOnceInAnAnnouncedFile) {
  const Case& c = GetParam();
  const DataSet ds = write_data("train.txt", c.K);
  const RunResult r =
      mpirun("-n " + std::to_string(c.P) + " " + ostrafit() + " -n " + std::to_string(c.T) +
             " -b " + std::to_string(c.batch) + " train.txt " + c.model);
  check_log(r, ds, c.P, c.T, c.solved);
  check_model(c.model, ds, (c.P - 1) * c.T, true);
  if (c.K == 0) {
    for (int n = 0; n < (c.P - 1) * c.T; ++n) {
      EXPECT_EQ(slurp(std::string("model_dir.") + c.model + "/model." + std::to_string(n)), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, TrainRun,
    ::testing::Values(Case{"P2_T1_K25_padded_last_batch", 2, 1, 25, 10, "m", {10, 20, 25}},
                      Case{"P3_T2_K25_slash_in_name", 3, 2, 25, 10, "runs/a", {10, 20, 25}},
                      // 4 threads, 2 batches: two threads get the end of work first thing.
                      Case{"P3_T2_K10_full_batches_more_threads", 3, 2, 10, 5, "m", {5, 10}},
                      Case{"P2_T2_K0_no_classes", 2, 2, 0, 10, "empty", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ScratchDir, SecondRunRewritesItsOwnFilesOnly) {
  const DataSet ds = write_data("train.txt", 25);
  const RunResult first = mpirun("-n 3 " + ostrafit() + " -n 2 train.txt again");
  check_log(first, ds, 3, 2, {10, 20, 25});
  spit("model_dir.again/model.0", "junk that must go");
  std::vector<std::string> beyond;
  for (int n = 1; n < 4; ++n) beyond.push_back(slurp("model_dir.again/model." + std::to_string(n)));

  const RunResult second = mpirun("-n 2 " + ostrafit() + " -n 1 train.txt again");
  check_log(second, ds, 2, 1, {10, 20, 25});
  check_model("again", ds, 1, false);
  for (int n = 1; n < 4; ++n)
    EXPECT_EQ(slurp("model_dir.again/model." + std::to_string(n)), beyond[n - 1]);
}

TEST_F(ScratchDir, UsageUnderTheLauncherEndsTheJobWithStatusZero) {
  const RunResult r = mpirun("-n 2 " + ostrafit());
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(count(r.log, "Usage: mpiexec -n [nodes] -f [hostfile] ./ostrafit"), 2) << r.log;
}

TEST_F(ScratchDir, SeedGivesTheSameWeightsForAnyProcessesThreadsAndBatches) {
  write_seed_data("train.txt");
  struct Layout {
    const char* name;
    int P, T;
    const char* extra;
  } layouts[] = {{"p2_n1", 2, 1, "-s 7"},
                 {"p3_n3", 3, 3, "-s 7"},
                 {"p4_n2_b3", 4, 2, "-s 7 -b 3"},
                 {"p3_n3_again", 3, 3, "-s 7"},
                 {"p3_n3_seed8", 3, 3, "-s 8"}};
  std::vector<std::map<int, std::vector<std::pair<int32_t, double>>>> models;
  for (const Layout& l : layouts) {
    const RunResult r = mpirun("-n " + std::to_string(l.P) + " " + ostrafit() + " " + l.extra +
                               " -n " + std::to_string(l.T) + " train.txt " + l.name);
    ASSERT_EQ(r.status, 0) << r.log;
    if (models.empty()) {
      // A w_nnz above 96 means a table grew past its first 128 slots, the
      // case where a thread's earlier classes could change a later one.
      bool grew = false;
      for (size_t p = r.log.find("w_nnz="); p != std::string::npos; p = r.log.find("w_nnz=", p + 1))
        grew = grew || std::stoi(r.log.substr(p + 6)) > 96;
      EXPECT_TRUE(grew) << "no class grew its weight table:\n" << r.log;
    }
    models.push_back(records_by_class(l.name, (l.P - 1) * l.T));
    ASSERT_EQ(models.back().size(), 30u) << l.name;
  }
  int differs = 0;
  for (const auto& [k, weights] : models[0]) {
    ASSERT_FALSE(weights.empty()) << "class " << k;
    for (size_t m = 1; m < 4; ++m)
      EXPECT_TRUE(same_bits(weights, models[m].at(k))) << layouts[m].name << ", class " << k;
    differs += !same_bits(weights, models[4].at(k));
  }
  EXPECT_GE(differs, 15) << "-s 8 gave nearly the model of -s 7";
}

// Runs ostrafit without the launcher, in the current directory, with the
// environment settings (NAME=value ...) added.
RunResult alone(const std::string& args, const std::string& settings = "") {
  return run_logged("env " + settings + " " + ostrafit() + " " + args);
}

// One process, with or without the launcher, trains every class in its
// threads and writes the same directory a cluster run does: with a seed the
// same weights per class, num_thread model files.
TEST_F(ScratchDir, OneProcessGivesTheClusterWeights) {
  write_seed_data("train.txt");
  const RunResult cluster = mpirun("-n 3 " + ostrafit() + " -s 7 -n 2 train.txt cluster");
  ASSERT_EQ(cluster.status, 0) << cluster.log;
  const RunResult bare = alone("-s 7 -n 3 train.txt bare");
  ASSERT_EQ(bare.status, 0) << bare.log;
  const RunResult single = mpirun("-n 1 " + ostrafit() + " -s 7 -n 1 -q train.txt single");
  ASSERT_EQ(single.status, 0) << single.log;
  for (const RunResult* r : {&bare, &single}) {
    EXPECT_EQ(count(r->log, "N=1200\n"), 1) << r->log;
    EXPECT_EQ(count(r->log, "overall train time="), 1) << r->log;
  }
  EXPECT_EQ(count(single.log, "w_nnz="), 0) << "-q leaves out the solver lines:\n" << single.log;
  EXPECT_EQ(count(bare.log, "w_nnz="), 30) << bare.log;
  EXPECT_EQ(count(bare.log, "progress:"), 0) << "no progress unless asked off a terminal";
  EXPECT_NE(slurp("model_dir.bare/meta").find("num_files 3\n"), std::string::npos);
  const auto reference = records_by_class("cluster", 4);
  ASSERT_EQ(reference.size(), 30u);
  EXPECT_EQ(records_by_class("bare", 3).size(), 30u);
  for (const auto& [k, weights] : reference) {
    EXPECT_TRUE(same_bits(weights, records_by_class("bare", 3).at(k))) << "class " << k;
    EXPECT_TRUE(same_bits(weights, records_by_class("single", 1).at(k))) << "class " << k;
  }
}

// The lines of text that start with one of the prefixes, in order.
std::string lines_starting(const std::string& text, const std::vector<std::string>& prefixes) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    for (const std::string& prefix : prefixes)
      if (line.compare(0, prefix.size(), prefix) == 0) {
        out += line + "\n";
        break;
      }
  return out;
}

// Rank 0 of a launcher's run holds no rows: what it prints and records of
// them (statistics, the warning for rows the solver cannot use, the data
// identity, the unit-length rows) is what one process gives, and a resume
// on rows changed under the same classes and sizes is refused.
TEST_F(ScratchDir, TheDispatcherSaysAndRecordsWhatOneProcessDoes) {
  const struct {
    const char* label;
    const char* rows;
    const char* form;  // of the rows, in the record
    int warnings;      // for rows the solver cannot use
  } files[] = {
      {"unit_rows", "a 1:0.6 2:0.8\nb,a 3:1\nb 2:0.8 4:0.6\nc\n", "unit-length", 0},
      {"a_row_too_large", "a 1:0.5 2:1e200\nb,a 3:1\nb 2:2 4:0.5\nc 1:1\n", "any", 1},
  };
  const std::vector<std::string> said = {"N=", "d=", "D=", "K=", "warning", "cannot"};
  for (const auto& f : files) {
    spit("train.txt", f.rows);
    const RunResult cluster = mpirun("-n 2 " + ostrafit() + " -q -s 3 train.txt cluster");
    ASSERT_EQ(cluster.status, 0) << f.label << "\n" << cluster.log;
    const RunResult bare = alone("-q -s 3 train.txt bare");
    ASSERT_EQ(bare.status, 0) << f.label << "\n" << bare.log;
    EXPECT_EQ(lines_starting(cluster.log, said), lines_starting(bare.log, said)) << f.label;
    EXPECT_EQ(count(cluster.log, "N=4\n"), 1) << f.label << "\n" << cluster.log;
    const std::string record = lines_starting(slurp("model_dir.cluster/run"), {"train "});
    EXPECT_EQ(record, lines_starting(slurp("model_dir.bare/run"), {"train "})) << f.label;
    EXPECT_NE(record.find("train data 4 5 3 "), std::string::npos) << f.label << "\n" << record;
    EXPECT_NE(record.find("train rows " + std::string(f.form) + "\n"), std::string::npos)
        << f.label << "\n" << record;
    EXPECT_EQ(count(cluster.log, "1 instance(s) have a squared norm"), f.warnings) << cluster.log;
  }

  // One value changed: the same N, D, K and class names.
  spit("changed.txt", "a 1:0.5 2:1e200\nb,a 3:1\nb 2:2 4:0.25\nc 1:1\n");
  const RunResult resumed = mpirun("-n 2 " + ostrafit() + " -q -s 3 -r changed.txt cluster");
  EXPECT_EQ(resumed.status, 1) << resumed.log;
  EXPECT_EQ(count(resumed.log, "cannot resume model_dir.cluster: it was trained on other data"), 1)
      << resumed.log;
}

// Started without a launcher, the trainer does not start MPI at all: an MPI
// setting that would make MPI's start-up fail leaves it untouched.
TEST_F(ScratchDir, OneProcessWithoutALauncherStartsNoMpi) {
  write_seed_data("train.txt");
  const RunResult r = alone("-q -n 2 train.txt m", "OMPI_MCA_pml=no_such_component");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(count(r.log, "overall train time="), 1) << r.log;
}

// The progress lines count finished classes, never more than were handed
// out before them; the summary's weight count is the model's.
TEST_F(ScratchDir, ProgressAndSummary) {
  write_seed_data("train.txt");
  const RunResult r = mpirun("-n 3 " + ostrafit() + " -q -p 0.002 -b 1 -n 2 train.txt m");
  ASSERT_EQ(r.status, 0) << r.log;
  long weights = 0;
  for (const auto& [k, pairs] : records_by_class("m", 4))
    weights += static_cast<long>(pairs.size());
  EXPECT_EQ(count(r.log, "summary: 30 classes, " + std::to_string(weights) + " weights ("), 1)
      << r.log;
  EXPECT_LT(r.log.find("summary: "), r.log.find("overall train time="));
  // A line the program writes is never split by another's.
  std::istringstream lines(r.log);
  int handed_out = 0;
  int progress_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#labels_solved=", 0) == 0) handed_out = std::stoi(line.substr(15));
    if (line.find("progress") != std::string::npos) {
      ASSERT_EQ(line.rfind("progress: ", 0), 0u) << line;
      const int finished = std::stoi(line.substr(10));
      ++progress_lines;
      EXPECT_LE(finished, handed_out) << line;
      EXPECT_NE(line.find("/30 classes ("), std::string::npos) << line;
    }
  }
  EXPECT_GT(progress_lines, 0) << r.log;
}

// One slow class among quick ones: "big" on 60 % of 20000 rows, most
// frequent and so handed out first, and 40 classes of 5 rows each; the other
// rows carry no label.
void write_slow_class_data(const std::string& path) {
  FixedDraws next(99);
  std::ostringstream out;
  for (int i = 0; i < 20000; ++i) {
    std::string labels = i % 5 < 3 ? "big" : "";
    if (i < 200) labels += (labels.empty() ? "s" : ",s") + std::to_string(i % 40);
    if (!labels.empty()) out << labels << " ";
    std::set<int> features;
    while (features.size() < 25) features.insert(1 + static_cast<int>(next(3000)));
    for (const int j : features) out << j << ":" << 0.1 + next(900) / 1000.0 << " ";
    out << "\n";
  }
  spit(path, out.str());
}

// A class counts as finished once it is solved, never when it is handed
// out: one slow class, handed out first, is in flight for most of the run,
// so a count taken at hand-out would show. Each check holds whatever the
// classes' relative speed and whenever the progress lines fall.
int progress_count(const std::string& line) { return std::stoi(line.substr(10)); }

// In one process a class counts when its record is written, after its
// solver line: every progress line shows at most the classes whose solver
// lines came before it.
TEST_F(ScratchDir, ASlowClassKeepsTheCountBelowTheTotal) {
  write_slow_class_data("slow.txt");
  const RunResult r = alone("-p 0.002 -n 2 -b 1 slow.txt m");
  ASSERT_EQ(r.status, 0) << r.log;
  std::istringstream lines(r.log);
  int solved = 0;
  int progress_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("k=", 0) == 0) ++solved;
    if (line.rfind("progress: ", 0) == 0) {
      ++progress_lines;
      EXPECT_LE(progress_count(line), solved) << line;
    }
  }
  EXPECT_EQ(solved, 41) << r.log;
  EXPECT_GT(progress_lines, 0) << r.log;
  EXPECT_EQ(count(r.log, "summary: 41 classes, "), 1) << r.log;
}

// Under the launcher a class counts when its thread reports it with its
// next request. While classes are still handed out, each of the worker's
// two threads holds one it has not reported, so a progress line shows fewer
// classes than the master had handed out (its "#labels_solved=" lines).
TEST_F(ScratchDir, ASlowClassKeepsTheLauncherCountBelowTheHandedOut) {
  write_slow_class_data("slow.txt");
  const RunResult r = mpirun("-n 2 " + ostrafit() + " -q -p 0.002 -n 2 -b 1 slow.txt m");
  ASSERT_EQ(r.status, 0) << r.log;
  std::istringstream lines(r.log);
  int handed_out = 0;
  int progress_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#labels_solved=", 0) == 0) handed_out = std::stoi(line.substr(15));
    if (line.rfind("progress: ", 0) == 0) {
      ++progress_lines;
      const int finished = progress_count(line);
      if (handed_out < 41) {
        EXPECT_TRUE(finished == 0 || finished < handed_out) << line << " after " << handed_out;
      }
      EXPECT_LE(finished, 41) << line;
    }
  }
  EXPECT_EQ(handed_out, 41) << r.log;
  EXPECT_GT(progress_lines, 0) << r.log;
  EXPECT_EQ(count(r.log, "summary: 41 classes, "), 1) << r.log;
}

// A training file the reader refuses is reported once, by rank 0, naming
// the file, and the job ends in order (no abort of the whole job).
TEST_F(ScratchDir, ReaderErrorOnceNamingTheFile) {
  spit("bad.txt", "a 1:0.5\nb 0:1\n");
  const RunResult r = mpirun("-n 3 " + ostrafit() + " bad.txt m");
  EXPECT_EQ(r.status, 1) << r.log;
  EXPECT_EQ(count(r.log, "bad.txt"), 1) << r.log;
  EXPECT_EQ(count(r.log, "MPI_ABORT"), 0) << r.log;
  // Only one process that cannot open its file: it reports, the others end.
  const RunResult missing = mpirun("-n 2 " + ostrafit() + " -n 1 nowhere.txt m");
  EXPECT_EQ(missing.status, 1) << missing.log;
  EXPECT_EQ(count(missing.log, "nowhere.txt"), 1) << missing.log;
}

struct Fault {
  const char* label;
  const char* setup;  // shell commands run first in the scratch directory
  std::string args;   // mpiexec arguments; @ stands for the program
  const char* message;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.label; }

class FaultRun : public ScratchDir, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultRun, EndsWithItsMessageAndNonZeroStatus) {
  const Fault& f = GetParam();
  write_data("train.txt", 25);
  ASSERT_EQ(std::system(f.setup), 0) << f.setup;
  std::string args = f.args;
  args.replace(args.find('@'), 1, ostrafit());
  const RunResult r = mpirun(args);
  EXPECT_NE(r.status, 0) << r.log;
  EXPECT_NE(r.log.find(f.message), std::string::npos) << r.log;
}

const std::string kLongName = [] {
  std::string name;
  while (name.size() < 990) name += name.size() % 100 == 99 ? '/' : 'n';
  return name;
}();

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultRun,
    ::testing::Values(
        // A thread count above the runtime's limit is refused as every
        // program refuses it, before MPI starts.
        Fault{"fewer_openmp_threads", "true", "-x OMP_THREAD_LIMIT=1 -n 2 @ -n 2 train.txt",
              "ostrafit: -n needs a whole number from 1 to 1, not \"2\""},
        Fault{"model_file_write_fails",
              "mkdir model_dir.full && ln -s /dev/full model_dir.full/model.0",
              "-n 2 @ -n 1 train.txt full",
              "cannot write model file model_dir.full/model.0: No space left on device"},
        Fault{"directory_blocked_by_a_file", "echo x > model_dir.blocked",
              "-n 3 @ -n 2 train.txt blocked/x",
              "cannot create model directory model_dir.blocked/x: Not a directory"},
        Fault{"model_name_too_long", "true", "-n 2 @ train.txt " + kLongName,
              "model name too long: the paths of model_dir.nnn"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace ostra
