// The data file read by several threads at once: the training file of a
// large set is read in a fraction of the serial reader's time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/class_dictionary.h"
#include "data/problem.h"

namespace ostra {

// Reads the data file at path as readData(path, problem, classes, add_bias,
// warn) does, with up to threads threads: the same rows, the same classes in
// the same order of first appearance, the same D and K, the same warnings
// and the same refusal at the same line (the rows before it stay in
// problem). The file is read in blocks of block_bytes and the lines that
// end in them, each block cut into pieces of whole lines that the threads
// parse into dictionaries of their own; the pieces are then joined in file
// order. A file that is not a regular one (a pipe) is read by the serial
// reader. notes, when given, gets the warning lines (without "warning: ").
void read_data_parallel(const char* path, Problem& problem, ClassDictionary& classes,
                        bool add_bias, bool warn, int threads,
                        std::vector<std::string>* notes = nullptr,
                        size_t block_bytes = size_t{1} << 27);

}  // namespace ostra
