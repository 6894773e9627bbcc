// The data file read by several threads at once: the training file of a
// large set is read in a fraction of the serial reader's time.
#pragma once

#include <cstddef>
#include <functional>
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
//
// With a row sink the rows are not kept: every line is read and checked as
// above, and the sink is given the rows, a stretch at a time in file order
// with their final class indices, before they are dropped; problem gets
// their labels and N, its data stays as it was. A caller that needs a few
// figures of the rows, not the rows, so holds one block's rows at most.
using RowSink = std::function<void(const Problem& rows)>;
void read_data_parallel(const char* path, Problem& problem, ClassDictionary& classes,
                        bool add_bias, bool warn, int threads,
                        std::vector<std::string>* notes = nullptr,
                        size_t block_bytes = size_t{1} << 27, const RowSink& sink = nullptr);

}  // namespace ostra
