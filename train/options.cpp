#include "train/options.h"

#include <fmt/format.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "cli/values.h"
#include "io/error.h"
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
      << "-e eps: end a class's solve after a pass that lowers its dual objective by at most eps "
         "times what its first pass did, or after 50 passes (recommended 0.003; default: not set, "
         "15 passes always)\n"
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

// The options read by nothing keep the C library's prefix reading.
int to_int(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

// A mistake on the command line: one line naming the option and the value,
// status 1 (every process parses the same line and prints the same).
[[noreturn]] void mistake(const std::string& what) {
  std::cerr << cli::mistake_line("ostrafit", what) << std::endl;
  std::exit(1);
}

// The value read by one of the shared parsers; a value it refuses ends the
// process. A value that is a number reads as strtol or strtod read it;
// text that is not wholly one is refused, since it would train something
// other than asked (-l abc as 0, -n 2x as 2). The solver divides by 2C and
// soft-thresholds by lambda, so C must be above 0 and lambda at least 0; a
// thread count sizes buffers and the end-of-work messages.
template <class Read>
auto checked(Read read) {
  try {
    return read();
  } catch (const InputError& e) {
    mistake(e.what());
  }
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
  if (!fits)
    mistake(fmt::format("-s needs a whole number from 0 to {}, not \"{}\"", UINT64_MAX, text));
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

// The training file and the model name end the command line: an option
// after them, or a model name that looks like one, would be lost.
void take_positionals(int argc, char** argv, int i, Param& param) {
  param.train_file = argv[i];
  if (i + 1 >= argc) return;
  param.model_name = argv[i + 1];
  if (argv[i + 1][0] == '-')
    mistake(fmt::format(
        "the model name \"{}\" starts with '-'; options go before the training file", argv[i + 1]));
  if (i + 2 < argc)
    mistake(fmt::format("\"{}\" follows the model name; options go before the training file",
                        argv[i + 2]));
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
          batch_size =
              checked([&] { return static_cast<int>(cli::whole_number("-b", value, 1, INT_MAX)); });
          break;
        case 'c':
          param.cost = checked([&] { return cli::finite_above("-c", value, 0); });
          break;
        case 'e':
          param.stop_eps = checked([&] { return cli::finite_above("-e", value, 0); });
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
          param.lambda = checked([&] { return cli::finite_at_least("-l", value, 0); });
          break;
        case 'm':
          param.max_iter = to_int(value);
          break;
        case 'n':
          param.num_thread = checked([&] { return cli::thread_count("-n", value); });
          break;
        case 's':
          param.seed = seed_value(value);
          break;
        case 'p':
          param.progress_seconds = checked([&] { return cli::number_from("-p", value, 0, 86400); });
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
