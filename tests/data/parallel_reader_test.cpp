// The parallel reader against the serial one, its reference: the same
// Problem, dictionary, warnings and refusals, whatever the threads and
// wherever the blocks and pieces fall.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "io/error.h"
#include "data/parallel_reader.h"
#include "data/problem.h"

namespace ostra {

namespace {

struct Read {
  std::vector<SparseVec> rows;
  std::vector<std::vector<int>> labels;
  int N = 0;
  ClassDictionary classes;
  std::vector<std::string> notes;
  std::optional<std::string> refusal;
};

bool operator==(const Read& a, const Read& b) {
  return a.rows == b.rows && a.labels == b.labels && a.N == b.N && a.classes.D == b.classes.D &&
         a.classes.K == b.classes.K && a.classes.names == b.classes.names &&
         a.classes.index == b.classes.index && a.notes == b.notes && a.refusal == b.refusal;
}

std::ostream& operator<<(std::ostream& out, const Read& r) {
  out << "N " << r.N << " rows " << r.rows.size() << " D " << r.classes.D << " K "
      << r.classes.K << " notes " << r.notes.size();
  if (r.refusal) out << " refusal [" << *r.refusal << "]";
  return out;
}

// threads 0: the serial reader. handed_over: the parallel reader that
// keeps no rows, r.rows those it handed over (with the labels it handed
// over beside them, which must be those it keeps).
Read read(const std::string& path, int threads, size_t block, bool add_bias = true,
          bool handed_over = false) {
  Read r;
  Problem p;
  std::optional<DataFileReader> reader;
  std::vector<std::vector<int>> labels_handed_over;
  const RowSink sink = [&](const Problem& rows) {
    EXPECT_EQ(rows.data.size(), rows.labels.size());
    for (const auto& row : rows.data) r.rows.push_back(*row);
    for (const auto& row_classes : rows.labels) labels_handed_over.push_back(row_classes);
  };
  try {
    if (threads == 0) {
      reader.emplace(path.c_str(), r.classes, add_bias, false);
      while (reader->read_block(p, 1000000) > 0) {
      }
    } else {
      read_data_parallel(path.c_str(), p, r.classes, add_bias, false, threads, &r.notes, block,
                         handed_over ? sink : nullptr);
    }
  } catch (const InputError& e) {
    r.refusal = e.what();
  }
  if (reader) r.notes = reader->notes();
  if (handed_over) {
    EXPECT_TRUE(p.data.empty());
    EXPECT_EQ(labels_handed_over, p.labels);
  }
  for (const auto& row : p.data) r.rows.push_back(*row);
  r.labels = p.labels;
  r.N = p.N;
  return r;
}

class ParallelReader : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& p : files_) std::remove(p.c_str());
  }
  std::string write(const std::string& content) {
    std::string path = ::testing::TempDir() + "parallel_reader_" + std::to_string(getpid()) +
                       "_" + std::to_string(files_.size());
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return path;
  }
  // Every thread count and block size against the serial read, keeping
  // the rows or handing them over.
  void expect_same(const std::string& content, const char* what,
                   const std::vector<size_t>& blocks = {1, 16, 200, 1 << 20}) {
    const std::string path = write(content);
    const Read serial = read(path, 0, 0);
    for (const int threads : {1, 2, 3, 8})
      for (const size_t block : blocks)
        for (const bool handed_over : {false, true}) {
          const Read parallel = read(path, threads, block, true, handed_over);
          EXPECT_EQ(parallel, serial) << what << ": " << threads << " threads, block " << block
                                      << (handed_over ? ", rows handed over" : "");
        }
  }
  std::vector<std::string> files_;
};

TEST_F(ParallelReader, SameProblemAsTheSerialReader) {
  // Repeated names first seen in different pieces, blank lines, CR LF,
  // runs of blanks, a tab, a NUL, features read only in part, labels
  // without features.
  std::string lines =
      "cat,dog 3:0.5 17:1.25\r\n"
      "dog, fish 2:1e-3\n"
      "\n"
      "7 1:1 1:2\r\n"
      "\r\n"
      "  bird  cat 4:1  5:2x\n"
      "1:0.5 2:2:9\n"
      "3\t1:0.5\n";
  lines += std::string("q 1:1\0 r 9:9\n", 13);
  for (int i = 0; i < 60; ++i)
    lines += "c" + std::to_string(i * 7 % 23) + ",c" + std::to_string(i % 5) + " " +
             std::to_string(1 + i % 11) + ":" + std::to_string(i * 0.25) + "\n";
  lines += "fish\n";
  expect_same(lines + "last 2:1", "last line without a newline");
  expect_same(lines + "x", "a last character dropped");
  expect_same(lines + "cat 3:4\r", "a CR that ends the file");
  expect_same(lines, "lines");
  expect_same("", "an empty file");
  expect_same("\n\n", "blank lines only");
  expect_same("a\nb\n", "labels only");
  expect_same("1 1 2\n0:1.5 3:2\n", "an XC header");
  const std::string path = write(lines);
  Read nobias_serial = read(path, 0, 0, false), nobias = read(path, 3, 16, false);
  EXPECT_EQ(nobias, nobias_serial);
  EXPECT_EQ(read(path, 4, 1 << 20).notes.size(), 1u);
}

TEST_F(ParallelReader, RefusalsAtTheSameLineWhereverThePiecesFall) {
  std::string before;
  for (int i = 0; i < 40; ++i)
    before += "n" + std::to_string(i % 9) + " " + std::to_string(1 + i % 4) + ":1\n";
  for (const char* bad : {"late 0:1", "a\tb 1:1", "x 1:1 oops", "x 2:1e999", "new,names 1:1 -3:1"})
    for (const size_t at : {0, 7, 23, 39}) {
      std::string content;
      size_t line = 0;
      for (size_t q = 0; q < before.size(); q = before.find('\n', q) + 1, ++line) {
        if (line == at) content += std::string(bad) + "\n";
        content += before.substr(q, before.find('\n', q) + 1 - q);
      }
      content += "after 1:1\n";
      expect_same(content, bad);
    }
}

TEST_F(ParallelReader, LineOverTheLengthLimit) {
  expect_same("a 1:1\nb 2:2\n" + std::string(kMaxLineLength + 1, 'a') + "\n", "a long line",
              {1 << 24, 1 << 27});
}

TEST_F(ParallelReader, FilesThatCannotBeReadAsBySerialReader) {
  for (const char* path : {"/nonexistent/data.txt", "/"}) {
    const Read serial = read(path, 0, 0);
    ASSERT_TRUE(serial.refusal.has_value()) << path;
    EXPECT_EQ(read(path, 4, 1 << 20), serial) << path;
    EXPECT_EQ(read(path, 4, 1 << 20, true, true), serial) << path << ", rows handed over";
  }
}

// A pipe is read by the serial reader, its rows handed over in stretches
// when asked: the same rows, labels and refusal as a regular file's.
TEST_F(ParallelReader, PipeAsARegularFile) {
  // The reader stops at a refused line: the writer's end may then break.
  std::signal(SIGPIPE, SIG_IGN);
  std::string lines;
  for (int i = 0; i < 20000; ++i)
    lines += "p" + std::to_string(i % 13) + " " + std::to_string(1 + i % 5) + ":1\n";
  for (const std::string& content : {lines, lines + "bad 0:1\n" + lines}) {
    const Read regular = read(write(content), 0, 0);
    const std::string fifo = write("");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool handed_over : {false, true}) {
      std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
      Read piped = read(fifo, 3, 1 << 20, true, handed_over);
      writer.join();
      // After a refusal D is what the stretches read before it raised it to
      // (the run ends; nothing reads it), as with the serial reader's blocks.
      if (piped.refusal) piped.classes.D = regular.classes.D;
      EXPECT_EQ(piped, regular) << (handed_over ? "rows handed over" : "rows kept");
    }
  }
}

}  // namespace

}  // namespace ostra
