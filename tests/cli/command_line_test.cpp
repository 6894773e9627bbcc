#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_groups.h"
#include "cli/values.h"
#include "io/machine.h"

namespace ostra::cli {

namespace {

// The message of the usage error fn throws, or "" when it throws none.
std::string refusal(const std::function<void()>& fn) {
  // An exception of another type is not caught here and reaches the test framework.
  try {
    fn();
  } catch (const InputError& e) {
    // EXPECT rather than ASSERT: GoogleTest's fatal assertions need a function returning void, and
    // the message is still worth comparing when the kind is wrong.
    EXPECT_EQ(e.kind, InputErrorKind::usage);
    return e.what();
  }
  // An input that is wrongly accepted ends here, and the empty text then fails the comparison with
  // the expected message.
  return "";
}

TEST(Values, NumbersAreReadWhollyAndDecimally) {
  struct Case {
    const char* text;
    double least;  // finite_at_least's bound
    double value;  // NAN: refused
  } cases[] = {
      {"0.5", 0, 0.5},      {" 0.5", 0, 0.5}, {"+2", 0, 2},       {"1e-3", 0, 1e-3},
      {".5", 0, 0.5},       {"5.", 0, 5},     {"0", 0, 0},        {"1e-310", 0, 1e-310},
      {"abc", 0, NAN},      {"0,3", 0, NAN},  {"1,5", 0, NAN},    {"0x10", 0, NAN},
      {"1e", 0, NAN},       {"", 0, NAN},     {" ", 0, NAN},      {"0.5 ", 0, NAN},
      {"nan", 0, NAN},      {"inf", 0, NAN},  {"-inf", -1, NAN},  {"1e999", 0, NAN},
      {"infinity", 0, NAN}, {"-0.1", 0, NAN}, {"-0.1", -1, -0.1}, {"2x", 0, NAN},
  };
  // NAN compares unequal to itself, so the refused cases have to be picked out with isnan and not
  // with ==. The value 1e-310 is below the smallest normal double, about 2.2e-308, and must still
  // be read, not refused as out of range.
  for (const Case& c : cases) {
    if (std::isnan(c.value)) {
      // The bound's text is spelled by hand for the two bounds in the table, 0 and -1; a case with
      // another bound needs its text added here.
      EXPECT_EQ(refusal([&] { finite_at_least("-l", c.text, c.least); }),
                std::string("-l needs a finite number of at least ") + (c.least == 0 ? "0" : "-1") +
                    ", not \"" + c.text + "\"")
          << c.text;
    } else {
      EXPECT_EQ(finite_at_least("-l", c.text, c.least), c.value) << c.text;
    }
  }
  // The bound itself is excluded. "-0" compares equal to 0 and is refused too, and the message
  // quotes it as typed.
  EXPECT_EQ(refusal([] { finite_above("-c", "0", 0); }),
            "-c needs a finite number above 0, not \"0\"");
  EXPECT_EQ(refusal([] { finite_above("-c", "-0", 0); }),
            "-c needs a finite number above 0, not \"-0\"");
  EXPECT_EQ(finite_above("-c", "2.5e1", 0), 25.0);
  EXPECT_EQ(refusal([] { finite("--psp-a", "x"); }), "--psp-a needs a finite number, not \"x\"");
  EXPECT_EQ(finite("--psp-a", "-3"), -3.0);
  EXPECT_EQ(refusal([] { number_from("-p", "86401", 0, 86400); }),
            "-p needs a number from 0 to 86400, not \"86401\"");
  EXPECT_EQ(number_from("-p", "0.25", 0, 86400), 0.25);
}

TEST(Values, WholeNumbersAndThreadCounts) {
  struct Case {
    const char* text;
    long long value;  // -1: refused
  } cases[] = {
      {"4", 4},
      {" 4", 4},
      {"+4", 4},
      {"1000", 1000},
      {"0", -1},
      {"-3", -1},
      {"2x", -1},
      {"1e3", -1},
      {"4294967297", -1},
      {"", -1},
      {"0x10", -1},
      {"1001", -1},
      {"99999999999999999999", -1},
  };
  // The value -1 can mark a refusal because positive accepts nothing below 1. 4294967297 is 2^32 +
  // 1: cut to 32 bits before the range check it would become 1 and pass. The twenty nines do not
  // fit 64 bits either.
  for (const Case& c : cases) {
    if (c.value < 0)
      EXPECT_EQ(refusal([&] { positive("-k", c.text, 1000); }),
                std::string("-k needs a whole number from 1 to 1000, not \"") + c.text + "\"")
          << c.text;
    else
      EXPECT_EQ(positive("-k", c.text, 1000), c.value) << c.text;
  }
  // Here the caller gives the lower bound, so 0 is accepted where positive refuses it.
  EXPECT_EQ(whole_number("-s", "0", 0, 10), 0);
  // One rule for every thread count: 1 to the thread limit.
  const std::string limit = std::to_string(max_num_thread());
  EXPECT_EQ(thread_count("-t", limit), max_num_thread());
  // The limit depends on the machine, so both the first refused count, limit + 1, and the expected
  // message are built from it at run time.
  for (const std::string& text :
       {std::string("0"), std::to_string(max_num_thread() + 1), std::string("99999")})
    EXPECT_EQ(refusal([&] { thread_count("-n", text); }),
              "-n needs a whole number from 1 to " + limit + ", not \"" + text + "\"");
}

TEST(Values, CutOffsAndChoices) {
  // A repeated cut-off is dropped and the order of first appearance kept: 5,1,5,3 gives 5, 1, 3.
  EXPECT_EQ(cut_offs("--at", "5,1,5,3"), (std::vector<int>{5, 1, 3}));
  for (const char* bad : {"1,,2", "1,", ",1", "0", "1,x", "1000001"})
    EXPECT_NE(refusal([&] { cut_offs("--at", bad); }).find("--at needs a whole number from 1"),
              std::string::npos)
        << bad;
  // The result is the position in the list of choices, so "xc" gives 1.
  EXPECT_EQ(choice("--from", "xc", {"text", "xc"}), 1u);
  EXPECT_EQ(refusal([] {
              choice("--from", "csv", {"text", "xc"});
            }),
            "--from needs text or xc, not \"csv\"");
  EXPECT_EQ(refusal([] {
              choice("-f", "", {"names", "xc", "json"});
            }),
            "-f needs names, xc or json, not \"\"");
}

// What one walk produced: the arguments left as positional, and the options the callback took, in
// the order they came.
struct Walked {
  std::vector<std::string> positional;
  std::vector<std::string> seen;  // "name=value" or "name" for a flag
};

// A program with -k/--top (a value), --from (a value) and --flag.
Walked walk_args(std::vector<std::string> args) {
  // The program name fills argv[0]. It goes in before the pointers are taken, since an insertion
  // moves the strings and would leave those pointers stale.
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Walked w;
  w.positional = walk(static_cast<int>(argv.size()), argv.data(), [&](Option& o) {
    // The name is recorded as typed, so -k and --top stay distinguishable although one test
    // matches both.
    if (o.is("-k", "--top") || o.is("--from")) {
      w.seen.push_back(o.name() + "=" + o.value());
      return true;
    }
    // The value is not asked for here, which is how "--flag=1" comes to be refused with "takes no
    // value".
    if (o.is("--flag")) {
      w.seen.push_back(o.name());
      return true;
    }
    // Returning false disowns the option, and walk then reports it as unknown.
    return false;
  });
  return w;
}

TEST(Walker, OptionForms) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positional, seen;
  } cases[] = {
      {{"a", "-k", "3", "b"}, {"a", "b"}, {"-k=3"}},
      {{"--top=3", "a"}, {"a"}, {"--top=3"}},
      {{"--top", "3", "a"}, {"a"}, {"--top=3"}},
      {{"--from=", "a"}, {"a"}, {"--from="}},
      {{"--from=a=b"}, {}, {"--from=a=b"}},
      {{"a", "b", "--flag"}, {"a", "b"}, {"--flag"}},
      {{"-", "-k", "-1"}, {"-"}, {"-k=-1"}},  // a value is the next argument, whatever it is
      {{"--", "-k", "--flag"}, {"-k", "--flag"}, {}},
  };
  // The first argument labels a failure, so a case needs at least one. "--from=a=b" splits at the
  // first "=" and gives the value "a=b", while "--from=" gives an empty value and leaves "a"
  // positional.
  for (const Case& c : cases) {
    const Walked w = walk_args(c.args);
    EXPECT_EQ(w.positional, c.positional) << c.args[0];
    EXPECT_EQ(w.seen, c.seen) << c.args[0];
  }
}

TEST(Walker, Mistakes) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"a", "-k"}, "-k needs a value"},
      {{"--top"}, "--top needs a value"},
      {{"--bogus", "a"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-k=3"}, "unknown option -k=3"},  // only long options take "="
      {{"--flag=1"}, "--flag takes no value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal([&] { walk_args(c.args); }), c.message) << c.args[0];
}

TEST(Walker, HelpAndVersionWhereverAnOptionMayStand) {
  struct Case {
    std::vector<std::string> args;
    bool version;
  } cases[] = {
      {{"-h"}, false},
      {{"a", "--help", "b"}, false},
      {{"--version"}, true},
      {{"a", "--version"}, true},
      {{"-k", "2", "--version", "-h"}, true},
  };
  // Asked is thrown out of walk at the first request met: in the last case -k takes 2, then
  // --version wins over the -h behind it.
  for (const Case& c : cases) {
    try {
      walk_args(c.args);
      ADD_FAILURE() << c.args[0] << ": not asked";
    } catch (const Asked& asked) {
      EXPECT_EQ(asked.version, c.version) << c.args[0];
    }
  }
  // After "--" they are positional; as a value they are the value.
  EXPECT_EQ(walk_args({"--", "--help"}).positional, std::vector<std::string>{"--help"});
  EXPECT_EQ(walk_args({"--from", "--version"}).seen, std::vector<std::string>{"--from=--version"});
}

TEST(OptionGroups, SharedHandlers) {
  std::vector<std::string> args = {"prog",  "--from=xc",     "--labels",  "y.txt",
                                   "-a",    "3,1",           "--psp-b=2", "-p",
                                   "t.txt", "--label-names", "n.txt"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  DataForm form;
  MetricOptions metrics;
  NamesFiles names;
  // Each handler returns true for an option it took, and || stops at the first that does. An
  // option that all three decline would be refused as unknown.
  walk(static_cast<int>(argv.size()), argv.data(), [&](Option& o) {
    return take_data_form(o, form) || take_metric_option(o, metrics) ||
           take_names_file(o, names, label_names);
  });
  EXPECT_TRUE(form.from_xc);
  EXPECT_EQ(form.labels_path, "y.txt");
  EXPECT_EQ(metrics.at, (std::vector<int>{3, 1}));
  EXPECT_EQ(metrics.psp_b, 2.0);
  EXPECT_EQ(metrics.propensity, "t.txt");
  EXPECT_EQ(names.label_names, "n.txt");

  DataForm text_form;
  text_form.labels_path = "y.txt";
  EXPECT_EQ(refusal([&] { check_data_form(text_form); }),
            "--labels is the two-file form of --from xc");
  // An empty list is filled with 1 and k, here 1 and 3; a list that was given is checked against k
  // instead, so 7 is refused for k 5.
  std::vector<int> at;
  settle_cut_offs(at, 3, false);
  EXPECT_EQ(at, (std::vector<int>{1, 3}));
  at = {2, 7};
  EXPECT_EQ(refusal([&] { settle_cut_offs(at, 5, false); }),
            "cut-off 7 of --at is above -k 5 (the default)");
}

TEST(Refusal, OneLineFromWhereAndWhat) {
  try {
    refuse(InputErrorKind::content, line_of("d.txt", 5), "feature index {} is below 1", -2);
    ADD_FAILURE() << "refuse returned";
  } catch (const InputError& e) {
    EXPECT_EQ(e.kind, InputErrorKind::content);
    EXPECT_STREQ(e.what(), "d.txt line 5: feature index -2 is below 1");
  }
  // With an empty place the line has no "place: " prefix. The arguments fill the {} marks in
  // order, whatever their types.
  EXPECT_EQ(error_line("", "{} of {}", 3, "K"), "3 of K");
  EXPECT_EQ(mistake_line("ostraeval", "unknown option -x"),
            "ostraeval: unknown option -x (ostraeval --help for help)");
}

}  // namespace

}  // namespace ostra::cli
