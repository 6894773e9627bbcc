// The trainer's processes as one group. Started by an MPI launcher, ostrafit
// is one process of an MPI job (one or more processes); started alone, or
// built without MPI, it is the only process and MPI is never started, so a
// run on one machine does not pay for MPI's start-up (a good part of a
// second). The collectives are the few the start-up and the end need;
// alone each is the identity.
#pragma once

#include <cstdint>

namespace ostra {

struct World {
  int rank = 0;
  int size = 1;
  bool mpi = false;             // MPI is started (and not yet shut down)
  bool threads_granted = true;  // several threads of a process may call MPI
};

// Whether the environment shows that an MPI launcher (mpiexec, a batch
// system's launcher) started this process.
bool started_by_launcher();

// The number of processes the launcher started, when its environment says;
// else 0.
int launcher_job_size();

// Starts MPI when a launcher started this process, and only then.
World start_world(int& argc, char**& argv);

// Shuts MPI down, if it was started; the world is one process after it.
void finish_world(World& world);

// Ends every process of the job at once, with status 1, when MPI is running;
// otherwise does nothing (the caller then exits).
void abort_world();

// The least of every process's value.
int min_over_world(const World& world, int value);

// Each of the n values becomes the largest over every process.
void max_over_world(const World& world, int* values, int n);

// Rank 0's value, in every process.
int broadcast_from_master(const World& world, int value);

// Rank 0 receives in sums the element-wise sums of every process's n values.
void sum_at_master(const World& world, const std::uint64_t* mine, std::uint64_t* sums, int n);

// Returns once every process has come here.
void wait_for_all(const World& world);

}  // namespace ostra
