// The trainer built without MPI against this build's trainer in one
// process: the same command line, the same model directory and, under a
// seed, the same weights bit for bit.
#include <string>

#include "tests/train/driver_fixtures.h"
#include "tests/train/driver_runs.h"
#include "tests/train/same_bits.h"

namespace ostra {

namespace {

const std::string kWithMpi = OSTRAFIT;
const std::string kWithoutMpi = OSTRAFIT_NO_MPI;

RunResult mpirun(const std::string& args) {
  return run_logged(std::string(OSTRA_MPIEXEC) + " " + OSTRA_MPIEXEC_FLAGS + " --bind-to none " +
                    args);
}

// The lines "N=" .. "K=" of a run's output, in order.
std::string statistics(const std::string& log) {
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    for (const char* key : {"N=", "d=", "D=", "K="})
      if (line.rfind(key, 0) == 0) lines += line + "\n";
  return lines;
}

TEST_F(ScratchDir, SameModelAsTheMpiBuildInOneProcess) {
  write_seed_data("train.txt");
  struct Run {
    std::string command;
    const char* model;
    int files;
  } runs[] = {{kWithMpi + " -s 7 -n 3", "alone", 3},
              {std::string(OSTRA_MPIEXEC) + " " + OSTRA_MPIEXEC_FLAGS + " --bind-to none -n 1 " +
                   kWithMpi + " -s 7 -n 2",
               "launched", 2},
              {kWithoutMpi + " -s 7 -n 3", "no_mpi", 3},
              {kWithoutMpi + " -s 7 -n 1 -b 1", "no_mpi_n1", 1}};
  std::string reference_log;
  for (const Run& run : runs) {
    const RunResult r = run_logged(run.command + " train.txt " + run.model);
    ASSERT_EQ(r.status, 0) << run.command << "\n" << r.log;
    EXPECT_NE(r.log.find("overall train time="), std::string::npos) << r.log;
    if (reference_log.empty()) reference_log = r.log;
    EXPECT_EQ(statistics(r.log), statistics(reference_log)) << run.model;
  }
  // The same -n gives the same directory: meta file and file names.
  EXPECT_EQ(slurp("model_dir.no_mpi/meta"), slurp("model_dir.alone/meta"));
  EXPECT_NE(slurp("model_dir.no_mpi/meta").find("num_files 3\n"), std::string::npos);
  EXPECT_EQ(run_logged("ls model_dir.no_mpi").log, run_logged("ls model_dir.alone").log);
  const auto reference = records_by_class("alone", 3);
  ASSERT_EQ(reference.size(), 30u);
  for (const Run& run : runs) {
    const auto model = records_by_class(run.model, run.files);
    ASSERT_EQ(model.size(), reference.size()) << run.model;
    for (const auto& [k, weights] : reference)
      EXPECT_TRUE(same_bits(weights, model.at(k))) << run.model << ", class " << k;
  }
}

// The usage text is the MPI build's, with one line after it that says how
// this build trains; the version line is the same.
TEST_F(ScratchDir, SameCommandLineWithOneLineOfUsageMore) {
  const RunResult usage = run_logged(kWithoutMpi);
  const RunResult mpi_usage = run_logged(kWithMpi);
  EXPECT_EQ(usage.status, 0) << usage.log;
  ASSERT_EQ(usage.log.rfind("Usage: mpiexec -n [nodes] -f [hostfile] ./ostrafit (options)", 0), 0u)
      << usage.log;
  EXPECT_EQ(usage.log,
            mpi_usage.log +
                "this ostrafit is built without MPI: it trains in one process with num_thread "
                "threads\n");
  const RunResult version = run_logged(kWithoutMpi + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.log, run_logged(kWithMpi + " --version").log);
}

// Copies started by a launcher would each train every class into one
// directory: refused before anything is written.
TEST_F(ScratchDir, RefusedAsSeveralProcessesOfALauncher) {
  write_seed_data("train.txt");
  const RunResult r = mpirun("-n 2 " + kWithoutMpi + " train.txt m");
  EXPECT_NE(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("this ostrafit is built without MPI and trains in one process: start it "
                       "without mpiexec"),
            std::string::npos)
      << r.log;
  EXPECT_FALSE(exists("model_dir.m"));
}

}  // namespace

}  // namespace ostra
