/*
 * Runs the converter in-process on small files and checks its exit status, its error text and the
 * output it writes. A test writes named files into its scratch directory, passes words such as
 * "@in" that the fixture turns into paths there, runs the program and then reads the output back
 * or lists the directory. The first tests loop over tables with one run per row; the rows share
 * one directory, so what a run leaves behind must be removed, overwritten or shown to be absent
 * before the next. Later tests build large or numerically awkward input, and the last one reads a
 * converted file through the trainer's own reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/prep/prep_fixture.h"
#include "data/problem.h"

namespace ostra {

namespace prep_test {
namespace {

using Convert = PrepDir;

// The xc form counts features from 0 and the output from 1, so "0:1 5:0.25" must come out as "1:1
// 6:0.25"; text input keeps its indices. Labels are not shifted in either form, but xc labels are
// read as integers, so 007 comes out as 7.
TEST_F(Convert, CasesOfBothForms) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string input;
    // In the two-file form the indices of a line are its labels and their order is kept: "4:1
    // 0:0.5" gives "4,0".
    std::string labels;  // the label file of the two-file form
    // Compared byte for byte, so it also fixes how numbers are written: 2.50 must become 2.5,
    // -1e-3 must become -0.001, and -0 keeps its sign.
    std::string expected;
  } cases[] = {
      {"xc: labels, empty label lists, label only",
       {"--from", "xc"},
       "4 6 8\n0,7 0:1 5:0.25\n 2:3\n3:0.5 4:1\n007\n",
       "",
       "0,7 1:1 6:0.25\n3:3\n4:0.5 5:1\n7\n"},
      {"xc: header with extra blanks, CR LF, trailing blanks, blank after comma",
       {"--from", "xc"},
       "  2\t 3   2  \r\n1, 0   1:2.50  \r\n1 2:-1e-3 \r\n",
       "",
       "1,0 2:2.5\n1 3:-0.001\n"},
      {"xc: an empty instance line, blank lines after the last",
       {"--from", "xc"},
       "2 2 2\n\n1 1:1\n\n\n",
       "",
       "\n1 2:1\n"},
      {"xc: two-file form, label values ignored, empty lines",
       {"--labels", "@labels"},
       "3 4\n0:1 3:2\n\n2:0.5\n",
       "3 5\n4:1 0:0.5\n2:1\n\n",
       "4,0 1:1 4:2\n2\n3:0.5\n"},
      {"text: names, runs of blanks, comma and blank, CR LF, empty pieces",
       {},
       "cat,  dog 3:0.5 17:1.25\r\n  fish  2:1e-3   \n,a,,b 1:1\n\nx 1:0.500000 2:5e-1\n",
       "",
       "cat,dog 3:0.5 17:1.25\nfish 2:0.001\na,b 1:1\n\nx 1:0.5 2:0.5\n"},
      {"text: several label tokens, features without labels, no final newline",
       {"--from", "text"},
       "a b 2:1 2:3\n4:-0\nc",
       "",
       "a,b 2:1 2:3\n4:-0\nc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("in", c.input);
    // Empty means that the row has no label file; the one row that fills this field also names
    // @labels in its options.
    if (!c.labels.empty()) write("labels", c.labels);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"@in", "@out"});
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read("out"), c.expected);
    // A missing file reads as an empty string, so with the old output gone, a run that wrote
    // nothing cannot pass on the result of the row before.
    std::remove(path("out").c_str());
  }
}

TEST_F(Convert, BadInputNamesFileAndLineAndLeavesNoOutput) {
  struct Case {
    // The input and output names are appended to these, which decides the last row: --save takes
    // the input name as its value, so one argument is left and the message says "found 1
    // argument".
    std::vector<std::string> options;
    // A std::string with an explicit length can hold a NUL byte. The row for that error passes 17,
    // which counts the NUL; built from the bare literal, the string would stop in front of it.
    std::string input;
    std::string extra;  // the label file, or the transform for --apply
    // A part of the error text to search for. Messages about a file start at the slash before its
    // name, because the scratch directory in front of it differs from run to run.
    const char* message;
  } cases[] = {
      {{"--from", "xc"}, "", "", "/in:1: empty file, expected a header \"N D L\""},
      {{"--from", "xc"}, "0:1 1:1\n", "", "/in:1: header should be \"N D L\""},
      {{"--from", "xc"},
       "2 3\n",
       "",
       "/in:1: header should be \"N D L\" (3 non-negative integers), found '2 3'"},
      {{"--from", "xc"}, "2 3 4 5\n", "", "/in:1: header should be"},
      {{"--from", "xc"}, "2 -3 4\n", "", "/in:1: header should be"},
      {{"--from", "xc"}, "2 3x 4\n", "", "/in:1: header should be"},
      {{"--from", "xc"},
       "3 3 2\n0 0:1\n1 1:1\n",
       "",
       "/in:4: file ends after 2 instance lines, the header says N=3"},
      {{"--from", "xc"},
       "1 3 2\n0 0:1\n1 1:1\n",
       "",
       "/in:3: more instance lines than the header's N=1"},
      {{"--from", "xc"},
       "1 3 2\n0 3:1\n",
       "",
       "/in:2: feature index 3 is not below the header's D=3"},
      {{"--from", "xc"},
       "1 3 2\n0 1:1 20000000000:1\n",
       "",
       "/in:2: feature index 20000000000 is not below the header's D=3"},
      {{"--from", "xc"},
       "1 3 2\n2 1:1\n",
       "",
       "/in:2: label index 2 is not below the header's L=2"},
      {{"--from", "xc"}, "1 3 2\n0 -1:1\n", "", "/in:2: negative feature index in '-1:1'"},
      {{"--from", "xc"}, "1 3 2\n-1 1:1\n", "", "/in:2: negative label index '-1'"},
      {{"--from", "xc"},
       "1 3 2\nx 1:1\n",
       "",
       "/in:2: label index 'x' is not a non-negative integer"},
      {{"--from", "xc"}, "1 3 2\n0,,1 1:1\n", "", "/in:2: empty label index"},
      {{"--from", "xc"}, "1 3 2\n0,\n", "", "/in:2: label list '0,' ends with a comma"},
      {{"--from", "xc"}, "1 3 2\n0 1 1:1\n", "", "/in:2: second label list '1'"},
      {{"--from", "xc"},
       "1 3 2\n0 a:1\n",
       "",
       "/in:2: feature token 'a:1' is not index:value (index not an integer)"},
      {{"--from", "xc"},
       "1 3 2\n0 1:\n",
       "",
       "/in:2: feature token '1:' is not index:value (value not a number)"},
      {{"--from", "xc"},
       "1 3 2\n0 1:2:3\n",
       "",
       "/in:2: feature token '1:2:3' is not index:value (value not a number)"},
      {{"--from", "xc"}, "1 3 2\n0 1:0.5x\n", "", "(value not a number)"},
      {{"--from", "xc"},
       "1 3 2\n0 1:1 junk\n",
       "",
       "/in:2: feature token 'junk' is not index:value"},
      {{"--from", "xc"}, "1 3 2\n0 1:nan\n", "", "/in:2: feature value in '1:nan' is not finite"},
      {{"--from", "xc"},
       "1 3 2\n0 1:1e999\n",
       "",
       "/in:2: feature value in '1:1e999' is not finite"},
      {{"--from", "xc"},
       std::string("1 3 2\n0 1:1\0 2:2\n", 17),
       "",
       "/in:2: line holds a NUL byte"},
      {{"--labels", "@extra"},
       "2 3\n0:1\n1:1\n",
       "3 2\n0:1\n1:1\n1:1\n",
       "/extra:1: label file has N=3 instances, feature file"},
      {{"--labels", "@extra"},
       "2 3\n0:1\n1:1\n",
       "2 2\n0:1\n",
       "/extra:3: file ends after 1 instance lines, the header says N=2"},
      {{"--labels", "@extra"},
       "2 3\n0:1\n1:1\n",
       "2 2\n0:1\n1\n",
       "/extra:3: label token '1' is not index:value"},
      {{"--labels", "@extra"}, "2 3\n0:1\n1:1\n", "2 2 2\n", "/extra:1: header should be \"N D\""},
      {{"--labels", "@extra"},
       "2 3\n0 0:1\n1:1\n",
       "2 2\n0:1\n1:1\n",
       "/in:2: feature token '0' is not index:value"},
      {{}, "a 1:1\nx\ty 1:1\n", "", "/in:2: label name 'x\ty' holds a tab (\\t)"},
      {{}, "a\rb 1:1\n", "", "/in:1: label name 'a\rb' holds a carriage return (\\r)"},
      {{},
       "a 1:1\nb 0:1\n",
       "",
       "/in:2: feature index 0 in '0:1': indices start at 1 (for 0-based files use --from xc)"},
      {{}, "a 1:1 3000000000:1\n", "", "/in:1: feature index 3000000000 is too large"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "steps l2\n",
       "/extra:1: not a transform written by ostraprep --save"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 3\nsteps l2\nN 1\n",
       "/extra:1: transform version 3 is not supported"},
      // A file of version 2 shows that it is whole: its end line counts the
      // df lines. Cut at a line end or inside a number, it is refused.
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\nfeatures 4\ndf 2 1\ndf 3 1\n",
       "/extra: the transform file is cut short (no end line after line 6)"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\nfeatures 4\ndf 2 1\nend 2\n",
       "/extra:6: the end line must give the 1 df lines read"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\nfeatures 4\ndf 2 1\nend 1\ndf 3 1\n",
       "/extra:7: a line after the transform's end line"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\nfeatures 4\ndf 2 1\ndf 3 1\nend 2\n"
       "df 3 1\n",
       "/extra:8: a line after the transform's end line"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\nfeatures 3\ndf 2 1\ndf 3 1\nend 2\n",
       "/extra:6: df line out of order or out of range"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 2\nsteps tfidf\nN 2\ndf 2 1\nend 1\n",
       "/extra:4: expected 'features'"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 1\nsteps idf\nN 1\n",
       "/extra:2: unknown step 'idf'"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 1\nsteps tfidf\nN 2\ndf 3 1\ndf 2 1\n",
       "/extra:5: df line out of order"},
      {{"--apply", "@extra"},
       "a 1:1\n",
       "ostraprep transform 1\nsteps tfidf\nN 2\ndf 3 5\n",
       "/extra:4: df line out of order or out of range"},
      {{"--apply", "@extra"}, "a 1:1\n", "", "/extra: empty file, not a transform"},
      {{"--apply", "@in"}, "a 1:1\n", "", "/in:1: not a transform written by ostraprep --save"},
      {{"--from", "xc", "--tfidf"}, "1 3 2\n0 3:1\n", "", "/in:2: feature index 3 is not below"},
      {{"--from", "csv"},
       "",
       "",
       "ostraprep: --from needs text or xc, not \"csv\" (ostraprep --help for help)"},
      {{"--from", "text", "--labels", "@extra"}, "", "", "--labels reads the xc form"},
      {{"--apply", "@extra", "--l2"}, "", "", "--apply takes its steps from the transform file"},
      {{"--l2=yes"}, "", "", "ostraprep: --l2 takes no value"},
      {{"--bogus"}, "", "", "ostraprep: unknown option --bogus"},
      {{"--save"}, "", "", "expected an input and an output file, found 1 argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    write("in", c.input);
    // The options decide whether the extra file is written, not its content: the row for an empty
    // transform names @extra and needs the file to exist with nothing in it.
    const bool with_extra =
        std::find(c.options.begin(), c.options.end(), "@extra") != c.options.end();
    if (with_extra) write("extra", c.extra);
    // Stands for the result of an earlier run. Finding it unchanged afterwards shows that a failed
    // run neither truncates nor replaces the output.
    write("out", "older output\n");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"@in", "@out"});
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // One newline means one message: a bad line must not set off a chain of further errors.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(read("out"), "older output\n");
    // The listing is sorted, so it can be compared with a fixed list. A temporary file left by the
    // failed run would show up here as an additional name.
    const std::vector<std::string> left = names();
    const std::vector<std::string> expected = with_extra
                                                  ? std::vector<std::string>{"extra", "in", "out"}
                                                  : std::vector<std::string>{"in", "out"};
    EXPECT_EQ(left, expected);
    // The next row may not use an extra file, and its listing would then fail on this one. Where
    // none was written, the call fails without effect.
    std::remove(path("extra").c_str());
  }
}

// These runs must be refused because of the files they name, before anything is created or
// changed. "@./in" is a second spelling of the input, so comparing the names as text would not
// catch it, and a bare "@" becomes the scratch directory itself.
TEST_F(Convert, FilesThatCannotBeUsed) {
  // Written once for the whole table, since no row is allowed to change it.
  write("in", "a 1:1\n");
  struct Case {
    // The complete command line after the program name; nothing is appended here, because the
    // positions of the file names are what is tested.
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"@in", "@in"}, "is both read and written"},
      {{"@in", "@./in"}, "is both read and written"},
      {{"--save", "@in", "@in", "@out"}, "is both read and written"},
      {{"--save", "@out", "@in", "@out"}, "the output and --save name the same file"},
      {{"@missing", "@out"}, "cannot open "},
      {{"@", "@out"}, "it is a directory"},
      {{"@in", "@no/such/dir/out"}, "cannot create "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(read("in"), "a 1:1\n");
    // Neither an output nor a temporary file may appear, even where the input was fine and only
    // the output could not be created.
    EXPECT_EQ(names(), std::vector<std::string>{"in"});
  }
}

// A repository file given as text converts (the header becomes labels) but
// is pointed out; a first line of labels only is not.
TEST_F(Convert, HeaderLikeFirstLineWarns) {
  // The warning is expected when the first line is just two or three integers, whatever the blanks
  // around them. A feature, a name or a fourth number makes it an ordinary line.
  const std::pair<const char*, bool> cases[] = {{"3 5 4\n0 1:1\n", true},
                                                {" 2  7 \n", true},
                                                {"3 5 4 1:1\n", false},
                                                {"3 cat\n", false},
                                                {"3 5 4 2\n", false}};
  for (const auto& [text, warns] : cases) {
    write("in", text);
    const Outcome o = run({"@in", "@out"});
    EXPECT_EQ(o.status, 0) << text;
    // Comparing with the flag checks both directions: a missing warning fails, and so does a
    // needless one. The status is 0 either way.
    EXPECT_EQ(o.err.find("looks like the header \"N D L\"") != std::string::npos, warns)
        << text << o.err;
  }
}

// Help counts as success although its text goes to stderr. In the last command line --help follows
// another option and precedes a stray argument, and still gives the usage text.
TEST_F(Convert, UsageOnNoArgumentOrHelp) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"-h"}, {"--help"}, {"--l2", "--help", "x"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(o.err.rfind("Usage: ostraprep [options] input output\n", 0), 0u) << o.err;
  }
}

// Files larger than the reading block, with a line longer than it: every
// line comes through whole, in order.
TEST_F(Convert, LinesAcrossReadingBlocks) {
  // The lines are already in the form the converter writes, with single blanks and shortest
  // numbers, so the output must equal the input. For example, i = 15 gives "c2 16:0.7 200:15".
  std::string text;
  for (int i = 0; i < 70000; ++i)
    text += "c" + std::to_string(i % 13) + " " + std::to_string(1 + i % 97) + ":0." +
            std::to_string(1 + i % 9) + " 200:" + std::to_string(i) + "\n";
  // Grows to about 6.5 million bytes on a single line.
  std::string long_line = "big";
  for (int j = 1; j <= 600000; ++j) long_line += " " + std::to_string(j) + ":1.5";
  // The right side is built before the append, so it still holds the old text: the 70000 short
  // lines stand both before and after the long one, which shows that reading recovers its place
  // after it.
  text += long_line + "\n" + text;
  write("in", text);
  ASSERT_EQ(run({"@in", "@out"}).status, 0);
  EXPECT_TRUE(read("out") == text);  // megabytes: no printing on a mismatch
}

// Every double, written and read back, is the same double; the text is the
// shortest that does that.
TEST_F(Convert, NumbersRoundTrip) {
  // Includes the smallest subnormal, the smallest normal and the largest double, and a negative
  // zero, where a short or rounded conversion is most likely to go wrong.
  const double values[] = {0.1,
                           1.0 / 3.0,
                           -2.5e-7,
                           1e-300,
                           5e-324,
                           2.2250738585072014e-308,
                           1.7976931348623157e308,
                           123456789.125,
                           -0.0,
                           3.0};
  std::string line = "r";
  char text[40];
  for (size_t j = 0; j < std::size(values); ++j) {
    // Seventeen significant digits identify a double but are often not its shortest text: 0.1 goes
    // in as 0.10000000000000001 and has to come out as 0.1.
    std::snprintf(text, sizeof text, " %zu:%.17g", j + 1, values[j]);
    line += text;
  }
  write("in", line + "\n");
  ASSERT_EQ(run({"@in", "@out"}).status, 0);
  const std::string out = read("out");
  EXPECT_NE(out.find(" 1:0.1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" 10:3\n"), std::string::npos) << out;
  // Skips the one-character label "r". From there strtol passes the blank and stops at the colon,
  // and strtod starts behind the colon and leaves the pointer at the next blank.
  const char* p = out.c_str() + 1;
  for (size_t j = 0; j < std::size(values); ++j) {
    char* end;
    ASSERT_EQ(std::strtol(p, &end, 10), static_cast<long>(j + 1));
    const double v = std::strtod(end + 1, &end);
    // Compares bits, because == would accept 0.0 in place of -0.0.
    EXPECT_EQ(std::memcmp(&v, &values[j], sizeof v), 0) << j << ": " << v;
    p = end;
  }
}

// What the trainer reads from a prepared file of the repository's form.
TEST_F(Convert, PreparedFileReadsBackAsExpected) {
  write("in", "3 4 11\n10,2 0:1 3:0.5\n 1:2\n2\n");
  ASSERT_EQ(run({"--from", "xc", "@in", "@out"}).status, 0);
  Problem p;
  ClassDictionary classes;
  readData(path("out").c_str(), p, classes, true);
  ASSERT_EQ(p.N, 3);
  // Classes are numbered in the order in which they first appear, not by value: "10" is class 0
  // and "2" is class 1, so the third instance, labelled 2, has the label list {1}.
  EXPECT_EQ(classes.names, (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(p.labels, (std::vector<std::vector<int>>{{0, 1}, {}, {1}}));
  // The entry at index 0 with value 1 comes from the reader, not from the converted file; features
  // 0 and 3 of the xc input follow as 1 and 4.
  EXPECT_EQ(*p.data[0], (SparseVec{{0, 1.0}, {1, 1.0}, {4, 0.5}}));
  EXPECT_EQ(*p.data[1], (SparseVec{{0, 1.0}, {2, 2.0}}));
  EXPECT_EQ(*p.data[2], (SparseVec{{0, 1.0}}));
  // Indices 0 to 4 make five: the four features of the header and the entry at index 0.
  EXPECT_EQ(classes.D, 5);
}

}  // namespace
}  // namespace prep_test

}  // namespace ostra
