// The predictor's control flow, kept out of main so that it can be tested.
#pragma once

#include <string>

namespace ostra {

// Name of the readable model written for the binary model at model_path: the
// text after the path's last "."; the whole path when it holds no ".".
std::string readable_name(const std::string& model_path);

// Why the readable model must not be written to name, or "" when it may:
// an absolute name, a ".." component, the test file, the model path itself
// or a file inside the model directory.
std::string unsafe_readable_name(const std::string& name, const std::string& test_file,
                                 const std::string& model_path);

// The thread count argument read as strtol does (leading blanks and a sign
// accepted, reading stops at the first non-digit); 0 when it is not a
// positive integer that fits an int.
int parse_num_thread(const char* text);

// Runs "ostrascore [testfile] [model] [num_thread]" and returns the exit
// status. Errors in the model or test file leave it as the InputError of the
// loader or the reader; running out of memory gives one line naming the stage
// and status 1.
int run_ostrascore(int argc, char** argv);

}  // namespace ostra
