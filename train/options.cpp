#include "train/options.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "io/version.h"

namespace ostra {

int batch_size = 10;

void exit_with_help(int status) {
  std::cerr
      << "Usage: mpiexec -n [nodes] -f [hostfile] ./ostrafit (options) [train_data] (model)\n"
      << "options:\n"
      << "-l lambda: L1 regularization weight (default 0.1)\n"
      << "-n num_thread: number of parallel threads per node (default 1)\n"
      << "-c cost: cost of each sample (default 1.0)\n"
      // -b's and -k's defaults are kept as written, not as stored (10, 0.1): do not "fix" them.
      << "-b batch_size: number of classes assigned by a node (with n threads) at a time (default "
         "100)\n"
      << "-m max_iter: maximum number of iterations allowed if -h not used (default 30)\n"
      << "-g max_select: maximum number of dual variables selected during search (default: -1 "
         "(i.e. dynamically adjusted during iterations) )\n"
      << "-h <file>: using accuracy on heldout file '<file>' to terminate iterations\n"
      << "-k shrink_ratio: shrink update by this ratio in solver 2 (default 1.0).\n"
      << "-s seed: draw every class's random choices from its own generator seeded by seed, so the "
         "model does not depend on processes, threads or batch size (default: not set)\n"
      << "-p seconds: print progress every seconds and a summary at the end, 0 for none (default 5 "
         "when standard error is a terminal, else 0)\n"
      << "-q: leave out the per-class solver lines\n"
      << "-r: resume an interrupted training into its model directory: classes already written are "
         "kept\n"
      << "-e eps: end a class's solve after a pass whose largest projected-gradient violation over "
         "the active set, the instances the last search added included, is below eps (default: not "
         "set, 15 passes always)\n"
      << "without mpiexec (or as 1 MPI process) ostrafit trains in that process with num_thread "
         "threads\n"
      << "--help: this text; --version: the version\n"
#if !OSTRA_WITH_MPI
      << "this ostrafit is built without MPI: it trains in one process with num_thread threads\n"
#endif
      << std::flush;
  std::exit(status);
}

namespace {

int to_int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// Thread and batch counts size buffers and decide how many end-of-work
// messages are sent, so a value below 1 could never finish a run.
int at_least_one(char option, const char* text) {
  const int value = to_int(text);
  if (value < 1) {
    std::cerr << "invalid value for -" << option << ": " << text << " (must be at least 1)"
              << std::endl;
    std::exit(1);
  }
  return value;
}

// The solver divides by 2C and soft-thresholds by lambda: a cost that is not
// a positive finite number, or a lambda that is negative or not finite, can
// only give a wrong model (an all-zero one for a cost of 0).
// whole: the text must be wholly a number; without it the value is the
// prefix strtod reads, the conversion -l and -c are defined by.
double real_value(char option, const char* text, bool zero_allowed, bool whole = false) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if ((whole && (end == text || *end != '\0')) || !std::isfinite(value) || value < 0 ||
      (value == 0 && !zero_allowed)) {
    std::cerr << "invalid value for -" << option << ": " << text
              << (zero_allowed ? " (must be a finite number of at least 0)"
                               : " (must be a finite number above 0)")
              << std::endl;
    std::exit(1);
  }
  return value;
}

// A seed that is not what the user meant would give a reproducible model of
// something else, so the value must be wholly a decimal number that fits in
// 64 bits.
std::uint64_t seed_value(const char* text) {
  std::uint64_t value = 0;
  bool fits = *text != '\0';
  for (const char* c = text; *c != '\0' && fits; ++c) {
    const unsigned digit = static_cast<unsigned char>(*c) - '0';
    if (digit > 9 || value > (UINT64_MAX - digit) / 10)
      fits = false;
    else
      value = value * 10 + digit;
  }
  if (!fits) {
    std::cerr << "invalid value for -s: " << text << " (must be a decimal integer from 0 to "
              << UINT64_MAX << ")" << std::endl;
    std::exit(1);
  }
  return value;
}

// A number of seconds from 0 to a day, wholly a number; anything else is
// refused.
double seconds_value(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0 && value <= 86400)) {
    std::cerr << "invalid value for -p: " << text
              << " (must be a number of seconds from 0 to 86400)" << std::endl;
    std::exit(1);
  }
  return value;
}

// --help and --version, wherever an option may stand.
void long_option(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) exit_with_help(0);
  if (std::strcmp(arg, "--version") == 0) {
    print_version("ostrafit");
    std::exit(0);
  }
}

void take_positionals(int argc, char** argv, int i, Param& param) {
  param.train_file = argv[i];
  if (i + 1 < argc) param.model_name = argv[i + 1];
}

// Option letters that take no value.
bool is_flag_option(char option) { return option == 'q' || option == 'r'; }

}  // namespace

void parse_cmd_line(int argc, char** argv, Param& param) {
  if (argc < 2) exit_with_help(0);
  long_option(argv[1]);
  if (argv[1][0] != '-') {
    take_positionals(argc, argv, 1, param);
    return;
  }
  if (argc == 2) exit_with_help(1);
  int i = 1;
  for (;;) {
    const char option = argv[i][1];
    const char* value = argv[i + 1];
    long_option(argv[i]);
    int step = 2;  // the option and its value
    if (is_flag_option(option)) {
      (option == 'q' ? param.quiet : param.resume) = true;
      step = 1;
    } else
      switch (option) {
        case 'b':
          batch_size = at_least_one('b', value);
          break;
        case 'c':
          param.cost = real_value('c', value, false);
          break;
        case 'e':
          // A tolerance that is not what the user meant would stop every class
          // too early or never: it must be wholly a number.
          param.stop_eps = real_value('e', value, false, true);
          break;
        case 'g':
          param.max_select = to_int(value);
          break;
        case 'h':
          param.heldout_file = value;
          break;
        case 'k':
          param.shrink_ratio = std::strtod(value, nullptr);
          break;
        case 'l':
          param.lambda = real_value('l', value, true);
          break;
        case 'm':
          param.max_iter = to_int(value);
          break;
        case 'n':
          param.num_thread = at_least_one('n', value);
          break;
        case 's':
          param.seed = seed_value(value);
          break;
        case 'p':
          param.progress_seconds = seconds_value(value);
          break;
        default:
          std::cerr << "unknown option: -" << option << std::endl;
          std::exit(1);
      }
    i += step;
    if (i >= argc) exit_with_help(1);  // no training file
    if (argv[i][0] != '-') {
      take_positionals(argc, argv, i, param);
      return;
    }
    // An option without a value, or a flag without a training file.
    if (i + 1 >= argc && std::strcmp(argv[i], "--help") != 0 &&
        std::strcmp(argv[i], "--version") != 0)
      exit_with_help(1);
  }
}

}  // namespace ostra
