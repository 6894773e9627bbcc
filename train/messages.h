// What the trainer's processes say to each other and to the user: the tag of
// the work messages and the one-write line helper.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace ostra {

// Tag of every work request and batch (MPI_COMM_WORLD, MPI_INT).
constexpr int kTag = 0;
// A work request: the requester's rank, then the number of classes it
// finished since its last request (the progress count).
constexpr int kRequestLength = 2;

// Prints one line "<key><value>" in the stream's default number format. The
// line goes out in one write: the launcher merges the output of all
// processes, and a line written in pieces could be split by another's.
template <typename T>
void say(const char* key, T value) {
  std::ostringstream line;
  line << key << value << "\n";
  std::cerr << line.str() << std::flush;
}

}  // namespace ostra
