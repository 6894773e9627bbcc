/*
 * Checks how a command line becomes a Param, and how a wrong one ends the process. The parse
 * helper builds an argument vector, runs parse_cmd_line on it and returns the record with the
 * batch size, which the parser keeps in a global. Accepted lines are compared field by field in
 * this process. Lines that end the process run in a child, whose exit status and standard error
 * are matched against a pattern. Those patterns cover the whole output, so an extra or missing
 * line fails as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "io/machine.h"
#include "train/options.h"

namespace ostra {

namespace {

// What one command line produced. The batch size is copied out of its global, so a later parse
// can't change an earlier result.
struct Parsed {
  Param param;
  int batch;
};

// The record's text fields point into the argument vector, so the arguments
// must outlive it.
std::deque<std::string> kept_args;

// Takes the arguments without the program name and adds that itself, so each table row shows only
// what a user would type after it.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ostrafit");
  std::vector<char*> argv;
  // The pointers must go to kept_args, not to args, which ends with this call. A deque leaves its
  // elements in place when it grows at the end; a vector would move short strings and leave
  // earlier pointers dangling.
  for (auto& a : args) argv.push_back(kept_args.emplace_back(a).data());
  // Ends the vector with a null pointer as main's argv does; the count passed below leaves it out.
  argv.push_back(nullptr);
  // The global still holds the value of the previous parse. Resetting it makes the cases
  // independent, and 10 is therefore what a line without -b shows.
  batch_size = 10;
  Parsed out{Param{}, 0};
  parse_cmd_line(static_cast<int>(args.size()), argv.data(), out.param);
  out.batch = batch_size;
  return out;
}

// Each row lists the whole expected result, so an option that disturbs another one's field is
// noticed. The rows also show that -num is taken as -n, that the last of two -b options wins, and
// that "-1" after -g is its value and not an option.
TEST(Options, AcceptedCommandLines) {
  // The arguments, then the values expected from them. A row without a model name expects "model".
  struct Case {
    std::vector<std::string> args;
    std::string train, model;
    int threads, batch;
    double lambda, cost, shrink;
    int max_select;
  } cases[] = {
      {{"data.txt"}, "data.txt", "model", 1, 10, 0.1, 1.0, 0.1, -1},
      {{"-n", "4", "-l", "0.5", "data.txt", "m1"}, "data.txt", "m1", 4, 10, 0.5, 1.0, 0.1, -1},
      {{"-g", "-1", "-k", "2", "data.txt"}, "data.txt", "model", 1, 10, 0.1, 1.0, 2.0, -1},
      {{"-num", "8", "data.txt"}, "data.txt", "model", 8, 10, 0.1, 1.0, 0.1, -1},
      {{"-b", "25", "-b", "50", "data.txt"}, "data.txt", "model", 1, 50, 0.1, 1.0, 0.1, -1},
      // The options read by nothing keep their prefix reading.
      {{"-c", "2.5e1", "-g", "7x", "d", "m"}, "d", "m", 1, 10, 0.1, 25.0, 0.1, 7},
      // Values that are numbers keep strtod's and strtol's reading: a sign,
      // leading blanks, an exponent, a bare fraction.
      {{"-l", "0", "-c", "1e-3", "data.txt"}, "data.txt", "model", 1, 10, 0.0, 0.001, 0.1, -1},
      {{"-l", " .5", "-c", "+2.", "-n", " +3", "data.txt"},
       "data.txt",
       "model",
       3,
       10,
       0.5,
       2.0,
       0.1,
       -1},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    // Joins the arguments into one text, so that a failure names its command line.
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    // The expected side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(p.param.train_file, c.train) << what;
    EXPECT_EQ(p.param.model_name, c.model) << what;
    EXPECT_EQ(p.param.num_thread, c.threads) << what;
    EXPECT_EQ(p.batch, c.batch) << what;
    EXPECT_DOUBLE_EQ(p.param.lambda, c.lambda) << what;
    EXPECT_DOUBLE_EQ(p.param.cost, c.cost) << what;
    EXPECT_DOUBLE_EQ(p.param.shrink_ratio, c.shrink) << what;
    EXPECT_EQ(p.param.max_select, c.max_select) << what;
  }
  // A missing seed is an empty optional, not 0, because 0 is itself a valid seed.
  EXPECT_FALSE(parse({"-n", "2", "data.txt"}).param.seed.has_value());
  EXPECT_FALSE(parse({"-n", "2", "data.txt"}).param.stop_eps.has_value());
  // Comparing the optional with a number also fails when it is empty, so no separate has_value
  // check is needed.
  EXPECT_EQ(parse({"-e", "0.05", "-n", "2", "data.txt"}).param.stop_eps, 0.05);
  EXPECT_EQ(parse({"-e", "1e-3", "data.txt"}).param.stop_eps, 1e-3);
  // -q and -r take no value; -p does.
  Parsed flags = parse({"-q", "-n", "3", "-r", "-p", "0.5", "data.txt", "m"});
  EXPECT_TRUE(flags.param.quiet);
  EXPECT_TRUE(flags.param.resume);
  EXPECT_EQ(flags.param.progress_seconds, 0.5);
  // Had -q taken a value, it would have swallowed "-n", and the 3 would not have arrived here.
  EXPECT_EQ(flags.param.num_thread, 3);
  EXPECT_STREQ(flags.param.train_file, "data.txt");
  EXPECT_STREQ(flags.param.model_name, "m");
  Parsed plain = parse({"-r", "data.txt"});
  EXPECT_TRUE(plain.param.resume);
  EXPECT_FALSE(plain.param.quiet);
  // Means that -p was not given. The option accepts only 0 to 86400, so -1 can't be confused with
  // a value from the user, and 0 keeps its meaning of no progress lines.
  EXPECT_EQ(plain.param.progress_seconds, -1);
  EXPECT_STREQ(plain.param.train_file, "data.txt");
  // A single-dash -h takes the held-out file; help is reached only through --help.
  Parsed h = parse({"-h", "held.txt", "-m", "5", "train.txt"});
  EXPECT_STREQ(h.param.heldout_file, "held.txt");
  EXPECT_EQ(h.param.max_iter, 5);
}

// The complete help text as a regular expression, with its brackets and parentheses escaped. It
// serves for help that was asked for, with status 0, and for incomplete command lines, with status
// 1, so a changed option text has to be changed here too.
const char* kUsage =
    "^Usage: mpiexec -n \\[nodes\\] -f \\[hostfile\\] \\./ostrafit \\(options\\) "
    "\\[train_data\\] \\(model\\)\noptions:\n"
    "-l lambda: L1 regularization weight \\(default 0\\.1\\)\n"
    "-n num_thread: number of parallel threads per node \\(default 1\\)\n"
    "-c cost: cost of each sample \\(default 1\\.0\\)\n"
    "-b batch_size: number of classes assigned by a node \\(with n threads\\) at a "
    "time \\(default 100\\)\n"
    "-m max_iter: maximum number of iterations allowed if -h not used \\(default 30\\)\n"
    "-g max_select: maximum number of dual variables selected during search "
    "\\(default: -1 \\(i\\.e\\. dynamically adjusted during iterations\\) \\)\n"
    "-h <file>: using accuracy on heldout file '<file>' to terminate iterations\n"
    "-k shrink_ratio: shrink update by this ratio in solver 2 \\(default 1\\.0\\)\\.\n"
    "-s seed: draw every class's random choices from its own generator seeded "
    "by seed, so the model does not depend on processes, threads or batch size "
    "\\(default: not set\\)\n"
    "-p seconds: print progress every seconds and a summary at the end, 0 for none "
    "\\(default 5 when standard error is a terminal, else 0\\)\n"
    "-q: leave out the per-class solver lines\n"
    "-r: resume an interrupted training into its model directory: classes already "
    "written are kept\n"
    "-e eps: end a class's solve after a pass that lowers its dual objective by at "
    "most eps times what its first pass did, or after 50 passes \\(recommended 0.003; "
    "default: not set, 15 passes always\\)\n"
    "without mpiexec \\(or as 1 MPI process\\) ostrafit trains in that process with "
    "num_thread threads\n"
    "--help: this text; --version: the version\n$";

// A regular expression matching text exactly.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Puts a backslash before each character with a meaning in a pattern: "0.5" becomes "0\.5",
    // where the dot matches only a dot.
    if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The one line of a command-line mistake.
std::string MistakeLine(const std::string& what) {
  // The escaping covers the fixed words as well, whose parentheses would otherwise form a group.
  // The anchors allow nothing before or after the line.
  return "^" + escaped("ostrafit: " + what + " (ostrafit --help for help)") + "\n$";
}

// "<needs>, not "<value>"".
std::string Mistake(const std::string& needs, const std::string& value) {
  // The value goes in as typed, since MistakeLine escapes the joined text once; escaping it here
  // too would double the backslashes. For -b with "2x" the line ends in: not "2x" (ostrafit --help
  // for help).
  return MistakeLine(needs + ", not \"" + value + "\"");
}

// The upper bound for -n comes from the machine, so the expected messages are built from the same
// function and hold on any host.
const std::string kLimit = std::to_string(max_num_thread());

TEST(OptionsDeath, RejectedCommandLines) {
  // Status 0 belongs to the bare call and to --help, and the other rows end with 1. A row such as
  // "-s 7" has a valid value but no training file, so it gets the help text and no message about
  // the value. "1e999" is refused because it overflows to infinity, and "-0" because it is not
  // above 0.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{}, 0, kUsage},                 // bare invocation: help, success
      {{"-n"}, 1, kUsage},             // a lone option
      {{"-n", "4"}, 1, kUsage},        // no training file
      {{"-n", "4", "-l"}, 1, kUsage},  // option without a value
      {{"-x", "1", "data.txt"}, 1, "^unknown option: -x\n$"},
      {{"-n", "0", "data.txt"}, 1, Mistake("-n needs a whole number from 1 to " + kLimit, "0")},
      {{"-b", "-3", "data.txt"}, 1, Mistake("-b needs a whole number from 1 to 2147483647", "-3")},
      {{"-b", "2x", "data.txt"}, 1, Mistake("-b needs a whole number from 1 to 2147483647", "2x")},
      // A cost that is not a positive finite number, a lambda that is
      // negative or not finite.
      {{"-c", "0", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "0")},
      {{"-c", "abc", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "abc")},
      {{"-c", "nan", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "nan")},
      {{"-c", "-1", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "-1")},
      {{"-c", "1e999", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "1e999")},
      {{"-l", "-1", "data.txt"}, 1, Mistake("-l needs a finite number of at least 0", "-1")},
      {{"-l", "nan", "data.txt"}, 1, Mistake("-l needs a finite number of at least 0", "nan")},
      {{"-l", "inf", "data.txt"}, 1, Mistake("-l needs a finite number of at least 0", "inf")},
      {{"-l", "0.5", "-c", "-0", "data.txt"}, 1, Mistake("-c needs a finite number above 0", "-0")},
      {{"-s"}, 1, kUsage},  // a seed without its value
      {{"-s", "7"}, 1, kUsage},
      // The value is always the next argument, here the file.
      {{"-s", "data.txt"},
       1,
       Mistake("-s needs a whole number from 0 to 18446744073709551615", "data.txt")},
      // A tolerance must be wholly a positive finite number.
      {{"-e", "0", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "0")},
      {{"-e", "-0.1", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "-0.1")},
      {{"-e", "abc", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "abc")},
      {{"-e", "0.1x", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "0.1x")},
      {{"-e", "", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "")},
      {{"-e", "nan", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "nan")},
      {{"-e", "inf", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "inf")},
      {{"-e", "1e999", "data.txt"}, 1, Mistake("-e needs a finite number above 0", "1e999")},
      {{"-e"}, 1, kUsage},
      {{"--help"}, 0, kUsage},
      {{"-n", "2", "--help", "data.txt"}, 0, kUsage},
      {{"-q"}, 1, kUsage},  // a flag, no training file
      {{"-q", "-r"}, 1, kUsage},
      {{"-p", "2"}, 1, kUsage},
      {{"-p", "-1", "data.txt"}, 1, Mistake("-p needs a number from 0 to 86400", "-1")},
      {{"-p", "1.5s", "data.txt"}, 1, Mistake("-p needs a number from 0 to 86400", "1.5s")},
      {{"-p", "nan", "data.txt"}, 1, Mistake("-p needs a number from 0 to 86400", "nan")},
      {{"-p", "x", "data.txt"}, 1, Mistake("-p needs a number from 0 to 86400", "x")},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    // Runs in a child process because the parser exits; what it changes there, such as batch_size,
    // does not reach the next row.
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(c.status), c.message) << what;
  }
}

// Values that would train something other than asked, with status 0, are
// refused with one line naming the option and the value; so is anything
// after the model name and a model name that looks like an option.
TEST(OptionsDeath, ValuesThatAreNotWhollyNumbers) {
  // The opening words are kept apart from the values, so each row states only what was typed.
  const std::string lambda = "-l needs a finite number of at least 0";
  const std::string threads = "-n needs a whole number from 1 to " + kLimit;
  // Shared by the mistakes of position: once the training file is read, the next argument is the
  // model name and nothing may follow it.
  const std::string after = "; options go before the training file";
  // Reading only a numeric prefix would turn "0,3" into 0 and "1e3" into 1 thread. 4294967297 is
  // 2^32 + 1 and would become 1 if cut to 32 bits. A trailing blank is refused, as in "0.5 ",
  // though a leading one is accepted. Every row ends with status 1.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-l", "abc", "data.txt"}, Mistake(lambda, "abc")},
      {{"-l", "0,3", "data.txt"}, Mistake(lambda, "0,3")},
      {{"-l", "0x10", "data.txt"}, Mistake(lambda, "0x10")},
      {{"-l", "1e", "data.txt"}, Mistake(lambda, "1e")},
      {{"-l", "", "data.txt"}, Mistake(lambda, "")},
      {{"-l", "0.5 ", "data.txt"}, Mistake(lambda, "0.5 ")},
      {{"-c", "1,5", "data.txt"}, Mistake("-c needs a finite number above 0", "1,5")},
      {{"-c", "1e-3x", "data.txt"}, Mistake("-c needs a finite number above 0", "1e-3x")},
      {{"-n", "2x", "data.txt"}, Mistake(threads, "2x")},
      {{"-n", "4294967297", "data.txt"}, Mistake(threads, "4294967297")},
      {{"-n", "5000000000", "data.txt"}, Mistake(threads, "5000000000")},
      {{"-n", "1e3", "data.txt"}, Mistake(threads, "1e3")},
      {{"-n", "99999", "data.txt"}, Mistake(threads, "99999")},
      {{"-n", std::to_string(max_num_thread() + 1), "data.txt"},
       Mistake(threads, std::to_string(max_num_thread() + 1))},
      {{"-n", "abc", "data.txt"}, Mistake(threads, "abc")},
      {{"data.txt", "-n", "4"}, MistakeLine("the model name \"-n\" starts with '-'" + after)},
      {{"-n", "4", "train.txt", "-l", "0.3"},
       MistakeLine("the model name \"-l\" starts with '-'" + after)},
      {{"train.txt", "m", "-n", "4", "-q"}, MistakeLine("\"-n\" follows the model name" + after)},
      {{"train.txt", "m", "-x"}, MistakeLine("\"-x\" follows the model name" + after)},
      {{"-n", "4", "-l", "0.5", "data.txt", "m1", "extra"},
       MistakeLine("\"extra\" follows the model name" + after)},
      {{"data.txt", "--version"},
       MistakeLine("the model name \"--version\" starts with '-'" + after)},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    EXPECT_EXIT(parse(c.args), ::testing::ExitedWithCode(1), c.message) << what;
  }
  // The highest usable count is taken.
  EXPECT_EQ(parse({"-n", kLimit, "data.txt"}).param.num_thread, max_num_thread());
}

// A seed is refused unless it is wholly a decimal number in 64 bits; a
// silently different seed would give a reproducible model of something else.
TEST(OptionsDeath, VersionPrintsOneLineWithStatusZero) {
  // The line itself goes to standard output (checked through the program).
  EXPECT_EXIT(parse({"--version"}), ::testing::ExitedWithCode(0), "");
  // Among the options --version works in any place and no training starts, although a file
  // follows. After the training file it would be taken as a model name and refused, as in the
  // table above.
  EXPECT_EXIT(parse({"-n", "2", "--version", "data.txt"}), ::testing::ExitedWithCode(0), "");
}

TEST(Options, Seed) {
  // Leading zeros are allowed, the last -s wins, and the largest 64-bit value must arrive
  // unchanged, which it would not through a signed or floating type.
  struct Accepted {
    std::vector<std::string> args;
    std::uint64_t seed;
  } accepted[] = {
      {{"-s", "7", "data.txt"}, 7},
      {{"-s", "0", "data.txt"}, 0},
      {{"-seed", "007", "data.txt"}, 7},
      {{"-s", "1", "-n", "3", "-s", "2", "data.txt"}, 2},
      {{"-s", "18446744073709551615", "data.txt"}, UINT64_MAX},
  };
  for (const auto& c : accepted) {
    Parsed p = parse(c.args);
    // Stops here when there is no seed, because the next line dereferences the optional. args[1]
    // is the value of the first -s.
    ASSERT_TRUE(p.param.seed.has_value()) << c.args[1];
    EXPECT_EQ(*p.param.seed, c.seed) << c.args[1];
    EXPECT_STREQ(p.param.train_file, "data.txt");
  }
  // Stricter than -n, which takes a leading blank and a plus sign. The C library's unsigned
  // conversion would wrap "-1" to the largest value, and 18446744073709551616 is 2^64, one more
  // than fits.
  const char* refused[] = {"abc",
                           "",
                           "-1",
                           "7x",
                           " 7",
                           "+7",
                           "0x10",
                           "1e3",
                           "18446744073709551616",
                           "99999999999999999999"};
  for (const char* value : refused) {
    std::string quoted;
    for (const char* c = value; *c; ++c) {
      // Needed above all for "+7": unescaped, the plus after the opening quote would mean one or
      // more quotes, and the pattern would miss the real message.
      if (std::strchr(".^$|()[]{}*+?\\", *c)) quoted += '\\';
      quoted += *c;
    }
    const std::string expected =
        "^ostrafit: -s needs a whole number from 0 to 18446744073709551615, not \"" + quoted +
        "\" \\(ostrafit --help for help\\)\n$";
    // The brackets in the failure text make an empty value or a leading blank visible.
    EXPECT_EXIT(parse({"-s", value, "data.txt"}), ::testing::ExitedWithCode(1), expected)
        << "[" << value << "]";
  }
}

}  // namespace

}  // namespace ostra
