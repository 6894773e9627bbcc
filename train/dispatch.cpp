// The trainer's entry point and process roles: the master hands out batches
// of class indices, worker threads solve them and write the model files.
#include "dispatch.h"

#include <mpi.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "class_order.h"
#include "class_solve.h"
#include "fatal.h"
#include "machine.h"
#include "thread_model_writer.h"
#include "unbounded_rows.h"

namespace ostra {

namespace {

constexpr int kTag = 0;

// What one worker thread owns; created before the threads start, touched by
// its own thread only.
struct ThreadState {
  std::vector<int> batch;    // batch_size elements, the last reply
  std::vector<int> classes;  // the classes of the current batch
  SparseVec out;             // the weight vector of the class just solved
  std::unique_ptr<ThreadModelWriter> writer;
};

void solve_batches(int rank, int t, Vantrel& solver, ThreadState& s) {
  const int K = solver.K;
  for (;;) {
    // Request and reply in one call: the receive is posted with the request.
    // Any thread of this process may take any reply; each reply is a whole
    // batch, so which thread solves it does not matter.
    MPI_Sendrecv(&rank, 1, MPI_INT, 0, kTag, s.batch.data(), batch_size,
                 MPI_INT, 0, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    s.classes.clear();
    if (s.batch[0] == -1) break;
    for (int i = 0; i < batch_size && s.batch[i] != -1; ++i)
      s.classes.push_back(s.batch[i]);

    for (const int k : s.classes) {
      if (k < 0 || k >= K)
        end_run("rank=" + std::to_string(rank) + ": received class " +
                std::to_string(k) + " outside 0.." + std::to_string(K - 1) +
                "; all processes must read the same training file");
      solve_class(solver, t, k, s.out);
      s.writer->appendRecord(k, s.out);
    }
  }
}

// An exception cannot leave the parallel region, so running out of memory is
// reported here, by the first thread it happens to.
void worker_thread(int rank, int t, Vantrel& solver, ThreadState& s) {
  try {
    solve_batches(rank, t, solver, s);
  } catch (const std::bad_alloc&) {
    end_run("out of memory while training (rank=" + std::to_string(rank) +
            ", thread=" + std::to_string(t) + ")");
  }
  s.writer->close();
  s.writer.reset();
  // One write for the whole line, so that other threads' output cannot land
  // inside it.
  std::cerr << "rank=" + std::to_string(rank) + ", thread=" +
                   std::to_string(t) + ", done.\n"
            << std::flush;
}

// Prints one line "<key><value>" in the stream's default number format. The
// line goes out in one write: the launcher merges the output of all
// processes, and a line written in pieces could be split by another's.
template <typename T>
void say(const char* key, T value) {
  std::ostringstream line;
  line << key << value << "\n";
  std::cerr << line.str() << std::flush;
}

// Whether every process read the same N, D and K. The messages carry bare
// class indices, so a process that read something else would write records
// that mean nothing.
bool same_data_everywhere(const Problem& train) {
  int mine[6] = {train.N, Problem::D, Problem::K,
                 -train.N, -Problem::D, -Problem::K};
  int most[6];
  MPI_Allreduce(mine, most, 6, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  for (int i = 0; i < 3; ++i)
    if (most[i] != -most[i + 3]) return false;
  return true;
}

// A start-up fault that every process detects alike: rank 0 (or every rank
// when every_rank) prints it, all shut MPI down and exit 1 together.
int refuse(int rank, bool every_rank, const std::string& line) {
  if (rank == 0 || every_rank) std::cerr << line << std::endl;
  MPI_Finalize();
  return 1;
}

// Receives one work request from any worker and returns its content, the
// requester's rank. A blocking receive would poll at full speed and take a
// whole core away from the workers for the entire run (the master is idle
// nearly all the time); testing with a short sleep in between costs a
// reply at most kMaxPollSleep of latency, small against solving a batch.
int wait_for_request() {
  constexpr long kMaxPollSleep = 500000;  // nanoseconds
  int requester = -1;
  MPI_Request request;
  MPI_Irecv(&requester, 1, MPI_INT, MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD,
            &request);
  long pause = 1000;
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return requester;
    const timespec ts{0, pause};
    nanosleep(&ts, nullptr);
    pause = std::min(2 * pause, kMaxPollSleep);
  }
}

// The launcher may pin a worker process to fewer CPUs than it has threads
// (OpenMPI binds each rank to one core when it starts 2 processes); the
// threads then share those CPUs and the run is much slower than asked for.
void warn_if_bound_too_tightly(int rank, int threads) {
  const int usable = usable_cpus();
  if (usable == 0 || usable >= threads) return;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // Bound to every CPU there is: no launcher flag gives more.
  if (online > 0 && usable >= online)
    std::cerr << "rank=" + std::to_string(rank) + ": warning: this machine has " +
                     std::to_string(usable) + " CPU(s) for -n " +
                     std::to_string(threads) +
                     " threads; the threads share them\n"
              << std::flush;
  else
    std::cerr << "rank=" + std::to_string(rank) + ": warning: bound to " +
                     std::to_string(usable) + " CPU(s) for -n " +
                     std::to_string(threads) +
                     " threads; start mpiexec with --bind-to none (or give "
                     "each process as many cores) to use them all\n"
              << std::flush;
}

// Whether path names something other than a regular file or a directory (a
// FIFO, a device, a socket). Every process reads the training file whole;
// processes sharing one pipe would each get a part of it, cut anywhere.
bool is_special_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace

double run_master(int world_size, Param& param, const Problem& train) {
  long long entries = 0;
  for (const auto& row : train.data) entries += static_cast<long long>(row->size());
  // An empty training file has no average; 0 keeps the line a number.
  const double d = train.N > 0 ? static_cast<double>(entries) / train.N : 0.0;
  say("N=", train.N);
  say("d=", d);
  say("D=", Problem::D);
  say("K=", Problem::K);
  if (const std::string warning = unbounded_rows_warning(train); !warning.empty())
    std::cerr << warning << std::flush;
  {
    ThreadModelWriter meta(world_size - 1, param.num_thread, param);
    meta.writeMeta();
  }

  const double start = omp_get_wtime();
  std::vector<std::pair<int, int>> order;
  label_freq_sort(train.labels, train.N, Problem::K, order);

  std::vector<int> batch(batch_size);
  auto answer_one_request = [&]() {
    const int requester = wait_for_request();
    if (requester < 1 || requester >= world_size)
      end_run("work request names rank " + std::to_string(requester) +
              ", not a worker process");
    MPI_Send(batch.data(), batch_size, MPI_INT, requester, kTag,
             MPI_COMM_WORLD);
  };

  size_t position = 0;
  while (position < order.size()) {
    batch.assign(batch_size, -1);
    for (int i = 0; i < batch_size && position < order.size(); ++i)
      batch[i] = order[position++].first;
    answer_one_request();
    say("#labels_solved=", position);
  }
  // Exactly one end-of-work batch per worker thread: fewer would leave a
  // thread waiting, more would leave the master waiting.
  batch.assign(batch_size, -1);
  const int worker_threads = (world_size - 1) * param.num_thread;
  for (int i = 0; i < worker_threads; ++i) answer_one_request();
  return omp_get_wtime() - start;
}

void run_worker(int rank, int world_size, Param& param) {
  const int T = param.num_thread;
  omp_set_dynamic(0);
  omp_set_num_threads(T);
  Vantrel solver(&param);
  warn_if_bound_too_tightly(rank, T);

  // Every model file of this process exists, empty, before any class is
  // solved.
  std::vector<ThreadState> state(T);
  for (int t = 0; t < T; ++t) {
    state[t].batch.assign(batch_size, -1);
    state[t].writer = std::make_unique<ThreadModelWriter>(
        world_size - 1, T, param, rank - 1, t);
  }

#pragma omp parallel num_threads(T)
  {
    const int t = omp_get_thread_num();
    const int team = omp_get_num_threads();
    // The master sends exactly T end-of-work batches to this process and
    // waits for one request per thread: a smaller team would hang the run.
    if (team != T) {
      if (t == 0)
        end_run("rank=" + std::to_string(rank) + ": the OpenMP runtime gave " +
                std::to_string(team) + " threads where -n asks for " +
                std::to_string(T) +
                " (is a thread limit such as OMP_THREAD_LIMIT set?)");
    } else {
      worker_thread(rank, t, solver, state[t]);
    }
  }
}

namespace {

// The run after the command line has been read; stage names what it is
// doing, for the one message an allocation failure gives.
int run_stages(int argc, char** argv, Param& param, const char*& stage) {
  stage = "starting MPI";
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  int rank = 0;
  int world_size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &world_size);

  if (world_size < 2)
    return refuse(rank, true,
                  "ostrafit needs at least 2 MPI processes (rank 0 hands out "
                  "classes, the others train them); start it as: mpiexec -n 2 "
                  "./ostrafit (options) [train_data] (model)");
  if (param.num_thread < 1 || batch_size < 1)
    return refuse(rank, false,
                  "-n and -b must be at least 1 (got -n " +
                      std::to_string(param.num_thread) + ", -b " +
                      std::to_string(batch_size) + ")");
  if (provided < MPI_THREAD_MULTIPLE && param.num_thread > 1)
    return refuse(rank, false,
                  "the MPI library does not grant MPI_THREAD_MULTIPLE, which "
                  "-n " + std::to_string(param.num_thread) +
                      " needs (several threads call MPI); use -n 1 or an MPI "
                      "built with thread support");
  const long long num_files =
      static_cast<long long>(world_size - 1) * param.num_thread;
  if (num_files > INT_MAX)
    return refuse(rank, false,
                  "too many model files: " + std::to_string(num_files) +
                      " worker threads in all");
  if (!model_paths_fit(param.model_name, static_cast<int>(num_files)))
    return refuse(rank, false,
                  std::string("model name too long: the paths of model_dir.") +
                      param.model_name + " must fit in " +
                      std::to_string(kPathBuffer - 1) + " characters");

  // Said once: by the master when its file is special, else by the
  // processes whose file is.
  const int special = is_special_file(param.train_file) ? 1 : 0;
  const int mine[2] = {special, rank == 0 ? special : 0};
  int seen[2] = {0, 0};
  MPI_Allreduce(mine, seen, 2, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  if (seen[0]) {
    if (special && (rank == 0 || !seen[1]))
      std::cerr << std::string("training file ") + param.train_file +
                       " is not a regular file (a pipe or device): every "
                       "process reads it whole, so it must be a regular file\n"
                << std::flush;
    MPI_Finalize();
    return 1;
  }

  // The master holds the model directory's lock for the whole run; no
  // process touches a model file before it has it.
  stage = "locking the model directory";
  std::string lock_fault;
  if (rank == 0) lock_fault = lock_model_directory(param.model_name);
  int locked = lock_fault.empty() ? 1 : 0;
  MPI_Bcast(&locked, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!locked) return refuse(rank, false, lock_fault);

  stage = "reading the training file";
  Problem train;
  readData(param.train_file, train, true);
  param.train = &train;
  if (!same_data_everywhere(train))
    return refuse(rank, false,
                  std::string("the processes read different data from ") +
                      param.train_file +
                      " (N, D or K differ); every process must read the same "
                      "training file");

  stage = rank == 0 ? "dispatching classes" : "setting up the solver";
  double train_time = 0.0;
  if (rank == 0)
    train_time = run_master(world_size, param, train);
  else
    run_worker(rank, world_size, param);

  MPI_Barrier(MPI_COMM_WORLD);
  if (rank == 0) say("overall train time=", train_time);
  MPI_Finalize();
  return 0;
}

}  // namespace

int run_ostrafit(int argc, char** argv) {
  // The command line is read before MPI starts: the usage text and option
  // errors end the process at once, and a process that leaves after MPI
  // start-up without shutting it down makes the launcher abort the whole job
  // and report failure even for the usage text.
  Param param;
  parse_cmd_line(argc, argv, param);
  const char* stage = "starting";
  try {
    return run_stages(argc, argv, param, stage);
  } catch (const std::bad_alloc&) {
    int rank = -1;
    int started = 0;
    MPI_Initialized(&started);
    if (started) MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    end_run(std::string("out of memory while ") + stage +
            (rank >= 0 ? " (rank=" + std::to_string(rank) + ")" : std::string()));
  }
}

}  // namespace ostra
