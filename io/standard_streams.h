// Standard output as a result's destination: a closed or full standard
// output is a failed run, as a full output file is.
#pragma once

namespace ostra {

// Opens /dev/null on standard input, output and error where they are
// closed, for the other direction only, so that a file the program opens
// later never takes their place (metrics written into the predictions
// file), and reading or writing them still fails as on a closed stream.
void hold_closed_standard_streams();

// Flushes std::cout and throws an InputError of kind file ("standard
// output: write error") when it, or an earlier write, failed.
void finish_standard_output();

}  // namespace ostra
