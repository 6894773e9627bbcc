#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "io/error.h"
#include "data/number_parse.h"
#include "data/path_kind.h"
#include "data/problem.h"
#include "data/text_split.h"

namespace ostra {

namespace {

// Each test starts from a dictionary that has read nothing yet.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override { classes_ = ClassDictionary(); }
  void TearDown() override {
    for (const auto& p : files_) std::remove(p.c_str());
  }
  std::string write(const std::string& content) {
    std::string path = ::testing::TempDir() + "reader_" + std::to_string(getpid()) + "_" +
                       std::to_string(files_.size());
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return path;
  }
  Problem read(const std::string& content, bool add_bias = true) {
    Problem p;
    readData(write(content).c_str(), p, classes_, add_bias);
    return p;
  }
  ClassDictionary classes_;
  std::vector<std::string> files_;
};

using Row = SparseVec;
using Classes = std::vector<int>;

TEST_F(Reader, WorkedExample) {
  Problem p = read(
      "cat,dog 3:0.5 17:1.25\n"
      "dog, fish 2:1e-3\n"
      "7 1:1 1:2\n"
      "\n"
      "1:0.5 2:2:9\n");
  struct Line {
    Classes classes;
    Row row;
  } expected[] = {
      {{0, 1}, {{0, 1.0}, {3, 0.5}, {17, 1.25}}}, {{1, 2}, {{0, 1.0}, {2, 0.001}}},
      {{3}, {{0, 1.0}, {1, 1.0}, {1, 2.0}}},      {{}, {{0, 1.0}}},
      {{}, {{0, 1.0}, {1, 0.5}, {2, 2.0}}},
  };
  ASSERT_EQ(p.N, 5);
  ASSERT_EQ(p.data.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p.labels[i], expected[i].classes) << "line " << i + 1;
    EXPECT_EQ(*p.data[i], expected[i].row) << "line " << i + 1;
  }
  EXPECT_EQ(classes_.D, 18);
  EXPECT_EQ(classes_.K, 4);
  EXPECT_EQ(classes_.names, (std::vector<std::string>{"cat", "dog", "fish", "7"}));
}

TEST_F(Reader, TokenisationCases) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
    Row row;
  } cases[] = {
      {"  a   b  1:2   3:4  ", {"a", "b"}, {{0, 1.0}, {1, 2.0}, {3, 4.0}}},
      {"a,  b,,c 2:1", {"a", "b", "c"}, {{0, 1.0}, {2, 1.0}}},
      {",a, ,b 1:1", {"a", "b"}, {{0, 1.0}, {1, 1.0}}},
      {"x x 5:-1.5e2 5:+1", {"x", "x"}, {{0, 1.0}, {5, -150.0}, {5, 1.0}}},
      {"v 1:1.5 2:-2e-3 3:+1 4:.5 5:7.",
       {"v"},
       {{0, 1.0}, {1, 1.5}, {2, -0.002}, {3, 1.0}, {4, 0.5}, {5, 7.0}}},
      {"w 2:.25 3:-0 4:1e-400 6:0x10",
       {"w"},
       {{0, 1.0}, {2, 0.25}, {3, -0.0}, {4, 0.0}, {6, 16.0}}},  // underflow reads as 0
  };
  for (const auto& c : cases) {
    SetUp();
    Problem p = read(std::string(c.line) + "\n");
    ASSERT_EQ(p.N, 1) << c.line;
    std::vector<std::string> names;
    for (int k : p.labels[0]) names.push_back(classes_.names[k]);
    EXPECT_EQ(names, c.names) << c.line;
    EXPECT_EQ(*p.data[0], c.row) << c.line;
  }
}

TEST_F(Reader, LineEndsAndBlankLines) {
  Problem p = read("a 1:1\n\nb 2:1\n\n");
  EXPECT_EQ(p.N, 4);
  EXPECT_EQ(*p.data[3], (Row{{0, 1.0}}));
  SetUp();
  EXPECT_EQ(read("a 1:1\nb 2:1").N, 2);  // last line of 2+ chars, no newline
  SetUp();
  EXPECT_EQ(read("a 1:1\nb").N, 1);  // 1 character without newline: dropped
  SetUp();
  // CR LF line ends read as LF ones: the label of a labels-only line keeps
  // its name; so does a CR that ends the file; a CR elsewhere stays in the
  // line.
  Problem crlf = read("cat 1:1\r\ncat\r\ndog 2:1.5\r\n\r\n");
  EXPECT_EQ(crlf.N, 4);
  EXPECT_EQ(classes_.names, (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(crlf.labels[1], (Classes{0}));
  EXPECT_EQ(*crlf.data[2], (Row{{0, 1.0}, {2, 1.5}}));
  EXPECT_EQ(*crlf.data[3], (Row{{0, 1.0}}));
  SetUp();
  Problem cr_end = read("a 1:2\r\ncat 3:4\r");
  EXPECT_EQ(cr_end.N, 2);
  EXPECT_EQ(*cr_end.data[1], (Row{{0, 1.0}, {3, 4.0}}));
  SetUp();
  EXPECT_EQ(read("a 1:1\ncat\r").labels[1], (Classes{1}));
  EXPECT_EQ(classes_.names, (std::vector<std::string>{"a", "cat"}));
  SetUp();
  EXPECT_EQ(read("a 1:1\n\r").N, 1);  // one character before the CR: dropped
  SetUp();
  Problem nul = read(std::string("q 1:1\0 r 9:9\n", 13));
  EXPECT_EQ(*nul.data[0], (Row{{0, 1.0}, {1, 1.0}}));
  EXPECT_EQ(classes_.D, 2);
}

TEST_F(Reader, EmptyFileAndSizes) {
  Problem p = read("");
  EXPECT_EQ(p.N, 0);
  EXPECT_EQ(classes_.K, 0);
  EXPECT_EQ(classes_.D, 0);
  // Rows holding only the bias entry still need feature 0 inside D.
  SetUp();
  read("a\nb\n");
  EXPECT_EQ(classes_.D, 1);
  SetUp();
  Problem nobias = read("a\n\n", false);
  EXPECT_TRUE(nobias.data[1]->empty());
  EXPECT_EQ(classes_.D, 0);
}

TEST_F(Reader, SecondCallExtendsTheDictionary) {
  read("a,b 5:1\n");
  Problem second = read("c,a 2:1\n");
  EXPECT_EQ(second.N, 1);
  EXPECT_EQ(second.labels[0], (Classes{2, 0}));
  EXPECT_EQ(classes_.D, 6);  // never decreases
  EXPECT_EQ(classes_.names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Reader, LongLinesSpanningBlocks) {
  std::string line = "big";
  for (int j = 1; j <= 400000; ++j) line += " " + std::to_string(j) + ":0.5";
  Problem p = read(line + "\nsmall 1:1\n");
  ASSERT_EQ(p.N, 2);
  EXPECT_EQ(p.data[0]->size(), 400001u);
  EXPECT_EQ(p.data[0]->back(), (std::pair<int, double>{400000, 0.5}));
  EXPECT_EQ(classes_.D, 400001);
}

TEST_F(Reader, BlocksGiveTheRowsOfOneRead) {
  // A last line without its newline, blank lines, and a name first seen in
  // a later block.
  const std::string text = "a 1:1\n\nb,a 3:2\nc 2:1\n4:1\nd 1:1";
  const Problem whole = read(text);
  const std::vector<std::string> names = classes_.names;
  for (size_t block : {1, 2, 4}) {
    SetUp();
    DataFileReader reader(write(text).c_str(), classes_, true);
    std::vector<SparseVec> rows;
    std::vector<Classes> labels;
    for (;;) {
      Problem p;
      const size_t n = reader.read_block(p, block);
      EXPECT_LE(n, block);
      EXPECT_EQ(p.N, static_cast<int>(n));
      if (n == 0) break;
      for (size_t i = 0; i < n; ++i) {
        rows.push_back(*p.data[i]);
        labels.push_back(p.labels[i]);
      }
    }
    ASSERT_EQ(rows.size(), whole.data.size()) << block;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i], *whole.data[i]) << block << " row " << i;
      EXPECT_EQ(labels[i], whole.labels[i]) << block << " row " << i;
    }
    EXPECT_EQ(classes_.names, names) << block;
    EXPECT_EQ(classes_.D, 5) << block;
  }
}

TEST_F(Reader, EachDictionaryNumbersItsOwnFileWhateverWasReadBefore) {
  const std::string train = write("b,c 4:1\na 2:1\n");
  const std::string test = write("a 1:1\nd,b 9:1\n");
  for (const bool train_first : {true, false}) {
    ClassDictionary train_classes, test_classes;
    Problem train_rows, test_rows;
    const auto read_train = [&] { readData(train.c_str(), train_rows, train_classes, true); };
    const auto read_test = [&] { readData(test.c_str(), test_rows, test_classes, true); };
    if (train_first) {
      read_train();
      read_test();
    } else {
      read_test();
      read_train();
    }
    EXPECT_EQ(train_classes.names, (std::vector<std::string>{"b", "c", "a"})) << train_first;
    EXPECT_EQ(test_classes.names, (std::vector<std::string>{"a", "d", "b"})) << train_first;
    EXPECT_EQ(test_rows.labels, (std::vector<Classes>{{0}, {1, 2}})) << train_first;
    EXPECT_EQ(train_classes.D, 5);
    EXPECT_EQ(test_classes.D, 10);
    EXPECT_EQ(train_classes.K, 3);
    // Joined by name: the test file's "b" is the training file's class 0.
    EXPECT_EQ(train_classes.find(test_classes.names[2]), 0);
    EXPECT_EQ(train_classes.find("d"), -1);
  }
}

TEST(ClassDictionary, InternNumbersNamesByFirstAppearance) {
  ClassDictionary classes;
  EXPECT_EQ(classes.K, -1);
  EXPECT_EQ(classes.find("x"), -1);
  EXPECT_EQ(classes.intern("x"), 0);
  EXPECT_EQ(classes.intern("y"), 1);
  EXPECT_EQ(classes.intern("x"), 0);
  EXPECT_EQ(classes.K, 2);
  EXPECT_EQ(classes.names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(classes.find("y"), 1);
  EXPECT_EQ(classes.D, -1);  // interning reads no feature
}

// The trainer's and the evaluator's reads go to the one process-wide
// dictionary, which the Problem statics name. Other tests of this process
// may have read into it already: only what this read adds is checked.
TEST(ProcessClasses, ReadsWithoutADictionaryGoToTheOneTheStaticsName) {
  EXPECT_EQ(&Problem::D, &Problem::process_classes.D);
  EXPECT_EQ(&Problem::K, &Problem::process_classes.K);
  EXPECT_EQ(&Problem::label_name_list, &Problem::process_classes.names);
  EXPECT_EQ(&Problem::label_index_map, &Problem::process_classes.index);
  const std::string path = ::testing::TempDir() + "process_classes_" + std::to_string(getpid());
  std::ofstream(path) << "process-first 3:1\nprocess-second,process-first 7:1\n";
  const size_t before = Problem::label_name_list.size();
  Problem p;
  readData(path.c_str(), p, true);
  std::remove(path.c_str());
  ASSERT_EQ(Problem::label_name_list.size(), before + 2);
  EXPECT_EQ(Problem::label_name_list[before], "process-first");
  EXPECT_EQ(Problem::label_name_list[before + 1], "process-second");
  EXPECT_EQ(Problem::K, static_cast<int>(before + 2));
  EXPECT_EQ(Problem::label_index_map.at("process-second"), static_cast<int>(before + 1));
  EXPECT_GE(Problem::D, 8);
  const int first = static_cast<int>(before);
  EXPECT_EQ(p.labels, (std::vector<Classes>{{first}, {first + 1, first}}));
}

// The InputError a read of path raises: its kind and its exact message.
struct Refusal {
  bool raised = false;
  InputErrorKind kind = InputErrorKind::content;
  std::string message;
};

Refusal refusal_of(const std::string& path) {
  Refusal r;
  try {
    Problem p;
    ClassDictionary classes;
    readData(path.c_str(), p, classes, true);
  } catch (const InputError& e) {
    r = {true, e.kind, e.what()};
  }
  return r;
}

using ReaderRefusal = Reader;

TEST_F(ReaderRefusal, BadContentRaisesTheLineThatIsPrinted) {
  struct Case {
    std::string content;
    std::string message;  // after the path, or the whole message
    bool names_path;
  } cases[] = {
      {"a 1:1\nb 2:2\n0:1\n", "minimum feature index should be 1 (3 line)", false},
      {"-4:1\n", "minimum feature index should be 1 (1 line)", false},
      {"a x:1\n", "minimum feature index should be 1 (1 line)", false},
      {"a 1:1\nb -x:5\n", "minimum feature index should be 1 (2 line)", false},
      {"a 99999999999999999999:1\n", " line 1: feature index 99999999999999999999 is too large",
       true},
      {"a 1:1 b\n", " line 1: feature token 'b' is not index:value", true},
      {"\na 1:1 2:\n", " line 2: feature token '2:' is not index:value", true},
      {"a 4294967297:1\n", " line 1: feature index 4294967297 is too large", true},
      // Values that are not finite numbers, out of range ones included.
      {"a 1:1\nb 2:1e999\n",
       " line 2: feature token '2:1e999' has a value that is not a finite number", true},
      {"a 3:-inf\n", " line 1: feature token '3:-inf' has a value that is not a finite number",
       true},
      {"a 3:nan\n", " line 1: feature token '3:nan' has a value that is not a finite number", true},
      {"a 3:1 4:infinity\n",
       " line 1: feature token '4:infinity' has a value that is not a finite number", true},
      // White space other than a blank in a label name, which the model
      // files could not hold.
      {"a\tb 1:1\n", " line 1: label name holds a tab (\\t), which a model file cannot hold", true},
      {"x 1:1\nca\rt 1:1\n",
       " line 2: label name holds a carriage return (\\r), which a model file cannot hold", true},
      {"cat\r 1:1\n",
       " line 1: label name holds a carriage return (\\r), which a model file cannot hold", true},
      {"a,b\v 1:1\n",
       " line 1: label name holds a vertical tab (\\v), which a model file cannot hold", true},
      {"\fa 1:1\n", " line 1: label name holds a form feed (\\f), which a model file cannot hold",
       true},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.content);
    const Refusal r = refusal_of(path);
    EXPECT_TRUE(r.raised) << c.content;
    EXPECT_EQ(r.kind, InputErrorKind::content) << c.content;
    EXPECT_EQ(r.message, c.names_path ? "data file " + path + c.message : c.message);
  }
}

// Numbers are read as the C library reads them, as far as they go; the
// first token read only in part and their count make one warning line.
TEST_F(Reader, NumbersReadAsFarAsTheyGo) {
  struct Case {
    const char* token;
    std::pair<int, double> entry;
    const char* note;  // after "data file PATH line 2: 'TOKEN' read as "
  } cases[] = {
      {"2:2:9", {2, 2.0}, "2:2 (text after the number ignored)"},
      {"2x:1", {2, 1.0}, "2:1 (text after the number ignored)"},
      {"3.9:2", {3, 2.0}, "3:2 (text after the number ignored)"},
      {"4e1:5", {4, 5.0}, "4:5 (text after the number ignored)"},
      {"1:abc", {1, 0.0}, "1:0 (value not a number)"},
      {"1:-", {1, 0.0}, "1:0 (value not a number)"},
      {"2x:y", {2, 0.0}, "2:0 (text after the number ignored, value not a number)"},
      {"2:1.5abc", {2, 1.5}, "2:1.5 (text after the number ignored)"},
      {"1:1e", {1, 1.0}, "1:1 (text after the number ignored)"},
      {"2:3::", {2, 3.0}, "2:3 (text after the number ignored)"},
      {"5:-2.5e-3\r", {5, -0.0025}, "5:-0.0025 (text after the number ignored)"},
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string path = write(std::string("a 1:1\nb ") + c.token + " 3:1 7:1x\n");
    DataFileReader reader(path.c_str(), classes_, true, false);
    Problem p;
    while (reader.read_block(p, 1) > 0) {
    }
    ASSERT_EQ(p.N, 2) << c.token;
    EXPECT_EQ(*p.data[1], (Row{{0, 1.0}, c.entry, {3, 1.0}, {7, 1.0}})) << c.token;
    EXPECT_EQ(reader.notes(), (std::vector<std::string>{"data file " + path + " line 2: '" +
                                                        c.token + "' read as " + c.note +
                                                        "; 2 such tokens in the file"}));
  }
  // Whole numbers in any of the library's forms make no note; a tab ends
  // the index of a line that is one token.
  const std::string whole = write("v 1:1.5 2:-2e-3 +3:+1 4:.5 5:7. 6:0x10\n");
  DataFileReader reader(whole.c_str(), classes_, true, false);
  Problem p;
  reader.read_block(p, 100);
  EXPECT_TRUE(reader.notes().empty());
  SetUp();
  const std::string tab = write("3\t1:0.5\n");
  DataFileReader tab_reader(tab.c_str(), classes_, true, false);
  Problem t;
  tab_reader.read_block(t, 100);
  EXPECT_TRUE(t.labels[0].empty());
  EXPECT_EQ(*t.data[0], (Row{{0, 1.0}, {3, 0.5}}));
  EXPECT_EQ(tab_reader.notes(),
            (std::vector<std::string>{"data file " + tab +
                                      " line 1: '3\t1:0.5' read as 3:0.5 (text after the number "
                                      "ignored); 1 such token in the file"}));
}

TEST_F(ReaderRefusal, UnreadableFilesAreFileErrorsNamingThePath) {
  Refusal r = refusal_of("/nonexistent/data.txt");
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(r.kind, InputErrorKind::file);
  EXPECT_EQ(r.message, "cannot open data file /nonexistent/data.txt: No such file or directory");
  // A directory opens but cannot be read.
  r = refusal_of("/");
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(r.kind, InputErrorKind::file);
  EXPECT_EQ(r.message, "data file / line 1: read error: Is a directory");
}

TEST_F(ReaderRefusal, LineOverTheLengthLimit) {
  // One character more than a line may hold, then the newline.
  const std::string path = write(std::string(kMaxLineLength + 1, 'a') + "\n");
  const Refusal r = refusal_of(path);
  EXPECT_TRUE(r.raised);
  EXPECT_EQ(r.kind, InputErrorKind::content);
  EXPECT_EQ(r.message, "data file " + path + " line 1: line longer than 99999999 characters");
}

TEST(Split, Cases) {
  struct Case {
    const char* text;
    char delimiter;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", ',', {}},
      {"a", ',', {"a"}},
      {"a,", ',', {"a"}},
      {"a,,", ',', {"a", ""}},
      {",a", ',', {"", "a"}},
      {"a,,b", ',', {"a", "", "b"}},
      {"3:1e-05", ':', {"3", "1e-05"}},
      {"a b  c", ' ', {"a", "b", "", "c"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split(c.text, c.delimiter), c.pieces) << '"' << c.text << '"';
}

TEST(Split, AllPiecesKeepsEveryEmptyOne) {
  const struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,", {"a", ""}},
      {",a,,b,", {"", "a", "", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_all(c.text, ','), c.pieces) << '"' << c.text << '"';
}

TEST(IsFile, PathKinds) {
  const std::string dir = ::testing::TempDir() + "isfile_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string file = dir + "/f";
  std::ofstream(file) << "x";
  EXPECT_EQ(isFile(dir.c_str()), 0);
  EXPECT_EQ(isFile(file.c_str()), 1);
  EXPECT_EQ(isFile((file + "/below").c_str()), 1);
  EXPECT_EQ(isFile((dir + "/missing").c_str()), -1);
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

// The reader's fast path must give what strtol and strtod give, bit for
// bit, or leave the token to the general path.
TEST(NumberParse, AgreesWithTheLibrary) {
  // The value of each text as "7:<text>", followed by a blank and padding.
  auto check = [](const std::string& text, bool must_take) {
    const std::string token = "7:" + text;
    const std::string padded = token + " " + std::string(16, 'x');
    long index = 0;
    double value = 0.0;
    const char* end = number_parse::plain_feature(padded.c_str(), &index, &value);
    if (end == nullptr) {
      EXPECT_FALSE(must_take) << text;
      return;
    }
    EXPECT_TRUE(must_take) << text << " belongs to the general path";
    EXPECT_EQ(end, padded.c_str() + token.size()) << text;
    EXPECT_EQ(index, 7) << text;
    const double want = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&value, &want, sizeof value), 0) << text;
  };
  for (const char* t : {"0", "-0", "1", "0.1", "123456.789", ".5", "5.", "-.25", "9999999.9999999",
                        "0.000001", "007"})
    check(t, true);
  // Everything else is the general path's: exponents, signs, hexadecimal,
  // long mantissas, other characters.
  for (const char* t :
       {"1.5e3", "-.", "+7", "0x1p3", "inf", "nan", "1e-320", "12345678901234567890123",
        "3.14159265358979323846", "0.30000000000000004", "", "abc", "1,5", "2:9"})
    check(t, false);
  // The index: digits only, at least 1 digit, fewer than 8; the end of the
  // text (NUL) ends the token too.
  long index = 0;
  double value = 0.0;
  const std::string end_of_line = std::string("1234567:0.5") + '\0' + "xxxxxxxx";
  EXPECT_NE(number_parse::plain_feature(end_of_line.c_str(), &index, &value), nullptr);
  EXPECT_EQ(index, 1234567);
  for (const char* t :
       {"12345678:1 xxxxxxxx", "-3:1 xxxxxxxx", ":1 xxxxxxxx", "3\t:1 xxxxxxxx", "3:1\t xxxxxxxx"})
    EXPECT_EQ(number_parse::plain_feature(t, &index, &value), nullptr) << t;
  // Random plain decimals, the reader's common case.
  unsigned seed = 12345;
  char text[64];
  for (int n = 0; n < 200000; ++n) {
    seed = seed * 1103515245u + 12345u;
    const unsigned digits = seed % 10000000u;
    const unsigned scale = (seed >> 24) % 8;
    std::snprintf(text, sizeof text, "%s%u.%0*u", (seed & 1) ? "-" : "", digits / 1000,
                  static_cast<int>(scale), digits % 1000);
    check(text, true);
    if (HasFailure()) break;
  }
}

}  // namespace

}  // namespace ostra
