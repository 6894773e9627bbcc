// The parallel data file reader; see parallel_reader.h.
//
// A block of the file is cut into pieces at line ends. The line numbers of
// every piece come from a count of the line ends before it, so each piece
// names its lines as the serial reader does. Each piece is parsed by one
// thread into rows and a dictionary of its own; joining the pieces in file
// order, each piece's new names in the order they first appear in it, gives
// every name the class index of its first appearance in the file.
#include "data/parallel_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>

#include "io/error.h"
#include "data/line_source.h"
#include "data/row_parser.h"
#include "data/xc_header.h"

namespace ostra {

namespace {

constexpr size_t kPad = 16;  // zeros behind the text, for 8-byte reads

struct Piece {
  char* begin;
  char* end;  // whole lines, but for the file's last line without a newline
  long first_line = 0;
  long newlines = 0;
  ClassDictionary names;
  Problem rows;
  std::unique_ptr<RowParser> parser;
  std::exception_ptr fault;  // the InputError of its first refused line
  bool ends_file = false;     // a last line too short to count ends the read
};

// The text of the line [start, start + length): the CR of a CR LF dropped,
// up to its first NUL, *end set to NUL. last: no newline followed.
char* line_text(char* start, size_t length, bool last, char** line_end) {
  char* end = start + length;
  if (!last && length > 0 && end[-1] == '\r') --end;
  *end = '\0';
  *line_end = end;
  return start + std::strlen(start);
}

void parse_piece(Piece& piece, const std::string& path, bool add_bias,
                 const ClassDictionary& classes) {
  piece.parser = std::make_unique<RowParser>(path, piece.names, add_bias, &classes);
  long line_no = piece.first_line;
  try {
    for (char* p = piece.begin; p < piece.end; ++line_no) {
      char* nl = static_cast<char*>(std::memchr(p, '\n', piece.end - p));
      const bool last = nl == nullptr;
      const size_t length = last ? piece.end - p : nl - p;
      if (length > static_cast<size_t>(kMaxLineLength))
        throw InputError(InputErrorKind::content, data_file_line(path, line_no) +
                                                      ": line longer than " +
                                                      std::to_string(kMaxLineLength) +
                                                      " characters");
      char* line_end;
      char* text_end = line_text(p, length, last, &line_end);
      if (last && text_end - p < 2) {
        piece.ends_file = true;
        break;
      }
      // A CR that ends the file's last line belongs to the line end.
      if (last && text_end == line_end && line_end != p && line_end[-1] == '\r')
        *--text_end = '\0';
      piece.parser->read(p, text_end, line_no, piece.rows);
      p = last ? piece.end : nl + 1;
    }
  } catch (const InputError&) {
    piece.fault = std::current_exception();
  }
}

// Reads up to want bytes of the file at offset into dst, in parts on
// several threads (the copy out of the page cache is a good share of a
// read). Returns the bytes read, fewer than want only at the end of the
// file; a read error sets *error to its errno.
size_t read_at(int fd, char* dst, size_t want, off_t offset, int threads, int* error) {
  constexpr size_t kPart = size_t{1} << 23;
  const long parts = static_cast<long>(std::min<size_t>(threads, want / kPart + 1));
  std::vector<size_t> got(parts, 0);
  std::vector<int> errors(parts, 0);
#pragma omp parallel for schedule(static) num_threads(threads) if (parts > 1)
  for (long p = 0; p < parts; ++p) {
    const size_t from = want / parts * p, to = p + 1 == parts ? want : want / parts * (p + 1);
    size_t n = 0;
    while (n < to - from) {
      const ssize_t r = pread(fd, dst + from + n, to - from - n, offset + from + n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) errors[p] = errno;
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    got[p] = n;
  }
  size_t total = 0;
  for (long p = 0; p < parts; ++p) {
    if (errors[p] != 0) {
      *error = errors[p];
      return total;
    }
    total += got[p];
    const size_t from = want / parts * p, to = p + 1 == parts ? want : want / parts * (p + 1);
    if (got[p] < to - from) break;  // the end of the file
  }
  return total;
}

// Gives the rows of part to the sink and their labels to problem; part is
// left empty.
void hand_over(Problem& part, const RowSink& sink, Problem& problem) {
  sink(part);
  for (auto& row_classes : part.labels) problem.labels.push_back(std::move(row_classes));
  part.data.clear();
  part.labels.clear();
  part.N = 0;
}

// Cuts [begin, end) into about count pieces of whole lines.
std::vector<Piece> cut(char* begin, char* end, size_t count) {
  std::vector<Piece> pieces;
  const size_t size = end - begin;
  count = std::max<size_t>(1, std::min(count, size));
  char* from = begin;
  for (size_t c = 1; from < end; ++c) {
    char* to = c == count ? end : begin + size / count * c;
    if (to < from) to = from;
    if (to < end) {
      char* nl = static_cast<char*>(std::memchr(to, '\n', end - to));
      to = nl == nullptr ? end : nl + 1;
    }
    Piece piece;
    piece.begin = from;
    piece.end = to;
    pieces.push_back(std::move(piece));
    from = to;
  }
  return pieces;
}

}  // namespace

void read_data_parallel(const char* path, Problem& problem, ClassDictionary& classes,
                        bool add_bias, bool warn, int threads, std::vector<std::string>* notes,
                        size_t block_bytes, const RowSink& sink) {
  const size_t kBlock = std::max<size_t>(block_bytes, 1);
  const std::string name = path;
  auto note = [&](const std::string& line) {
    if (warn) std::cerr << "warning: " << line << std::endl;
    if (notes) notes->push_back(line);
  };
  std::FILE* opened = std::fopen(path, "rb");
  if (!opened)
    throw InputError(InputErrorKind::file,
                     "cannot open data file " + name + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, std::fclose);
  struct stat st;
  if (fstat(fileno(opened), &st) != 0 || !S_ISREG(st.st_mode)) {
    DataFileReader reader(path, file.release(), classes, add_bias, warn);
    if (!sink) {
      while (reader.read_block(problem, std::numeric_limits<size_t>::max()) > 0) {
      }
    } else {
      constexpr size_t kRowsAtOnce = 1 << 14;
      Problem part;
      try {
        while (reader.read_block(part, kRowsAtOnce) > 0) hand_over(part, sink, problem);
      } catch (const InputError&) {
        hand_over(part, sink, problem);  // the rows before the refused line
        throw;
      }
      problem.N = static_cast<int>(problem.labels.size());
    }
    if (notes) *notes = reader.notes();
    return;
  }

  const size_t rows_before = problem.labels.size();
  std::unique_ptr<char[]> buf;  // not zero-filled: the file's bytes fill it
  size_t capacity = 0, fill = 0;
  off_t offset = 0;       // of the byte behind buf[fill - 1] in the file
  long lines_before = 0;  // lines of the blocks parsed so far
  long largest = -1, partial_total = 0;
  std::string first_partial;  // the first token read only in part
  bool eof = false, ended = false, first_block = true;
  while (!eof && !ended) {
    // One byte more than the file holds, so that a short read shows the end.
    const size_t left = st.st_size > offset ? static_cast<size_t>(st.st_size - offset) : 0;
    const size_t want = std::min(kBlock, left > 0 ? left + 1 : size_t{1} << 16);
    if (capacity < fill + want + kPad) {
      const size_t grown = std::max(fill + want + kPad, capacity + capacity / 2);
      std::unique_ptr<char[]> larger(new char[grown]);
      if (fill > 0) std::memcpy(larger.get(), buf.get(), fill);
      buf = std::move(larger);
      capacity = grown;
    }
    int error = 0;
    const size_t got = read_at(fileno(opened), buf.get() + fill, want, offset, threads, &error);
    if (error != 0)
      throw InputError(InputErrorKind::file, data_file_line(name, lines_before + 1) +
                                                 ": read error: " + std::strerror(error));
    eof = got < want;
    offset += static_cast<off_t>(got);
    const size_t carried = fill;  // an unfinished line: no newline in it
    fill += got;
    std::memset(buf.get() + fill, 0, kPad);
    char* begin = buf.get();
    size_t usable = fill;
    if (!eof) {
      const char* nl = static_cast<const char*>(memrchr(begin + carried, '\n', got));
      if (nl == nullptr) {  // one unfinished line: read on
        if (fill > static_cast<size_t>(kMaxLineLength))
          throw InputError(InputErrorKind::content, data_file_line(name, lines_before + 1) +
                                                        ": line longer than " +
                                                        std::to_string(kMaxLineLength) +
                                                        " characters");
        continue;
      }
      usable = nl - begin + 1;
    }
    if (first_block && usable > 0) {
      first_block = false;
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', usable));
      const size_t length = nl ? nl - begin : usable;
      const size_t cr = nl && length > 0 && begin[length - 1] == '\r' ? 1 : 0;
      const char* text = begin;
      const size_t text_length = strnlen(text, length - cr);
      if (looks_like_xc_header(text, text + text_length)) note(xc_header_note(name));
    }

    std::vector<Piece> pieces = cut(begin, begin + usable, static_cast<size_t>(threads) * 2);
    const long count = static_cast<long>(pieces.size());
#pragma omp parallel for schedule(static) num_threads(threads) if (count > 1)
    for (long c = 0; c < count; ++c)
      pieces[c].newlines = std::count(pieces[c].begin, pieces[c].end, '\n');
    long line = lines_before + 1;
    for (Piece& piece : pieces) {
      piece.first_line = line;
      line += piece.newlines;
    }
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (count > 1)
    for (long c = 0; c < count; ++c) parse_piece(pieces[c], name, add_bias, classes);

    // Joined in file order, up to the first refused line or the end.
    std::vector<std::vector<int>> remap(count);
    long joined = 0;
    std::exception_ptr fault;
    for (Piece& piece : pieces) {
      auto& to = remap[joined++];
      to.reserve(piece.names.names.size());
      for (const std::string& label : piece.names.names) to.push_back(classes.intern(label));
      largest = std::max(largest, piece.parser->largest());
      if (partial_total == 0) first_partial = piece.parser->first_partial();
      partial_total += piece.parser->partial_tokens();
      if (piece.fault) {
        fault = piece.fault;
        break;
      }
      if (piece.ends_file) {
        ended = true;
        break;
      }
    }
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (count > 1)
    for (long c = 0; c < joined; ++c)
      for (auto& row_classes : pieces[c].rows.labels)
        for (int& k : row_classes) k = remap[c][k];
    size_t rows = problem.labels.size();
    for (long c = 0; c < joined; ++c) rows += pieces[c].rows.labels.size();
    if (!sink) problem.data.reserve(rows);
    problem.labels.reserve(rows);
    for (long c = 0; c < joined; ++c) {
      if (sink) {
        hand_over(pieces[c].rows, sink, problem);
        continue;
      }
      for (auto& row : pieces[c].rows.data) problem.data.push_back(std::move(row));
      for (auto& row_classes : pieces[c].rows.labels)
        problem.labels.push_back(std::move(row_classes));
    }
    if (fault) std::rethrow_exception(fault);
    lines_before = line - 1;
    // The unfinished line behind the usable part, which the parse did not
    // write to, moves to the front.
    std::memmove(begin, begin + usable, fill - usable);
    fill -= usable;
    // Each piece's dictionary holds a name for most classes: freed one piece
    // per thread, since freeing them all on this thread would take about as
    // long as the parse.
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (count > 1)
    for (long c = 0; c < count; ++c) pieces[c] = Piece{};
  }
  finish_read(classes, largest, add_bias && problem.labels.size() > rows_before);
  problem.N = static_cast<int>(problem.labels.size());
  if (partial_total > 0) note(partial_tokens_note(first_partial, partial_total));
}

}  // namespace ostra
