/*
 * Reads a text file into a vector with one entry per line, and builds a checked form and a shifted
 * form on top. Both call the plain reader first, so file errors surface before their own work.
 * Failures leave as InputError.
 */
#include "data/names_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "data/line_source.h"
#include "io/error.h"

namespace ostra {

namespace {

std::string at_line(const std::string& path, long line) { return line_of(path, line); }
std::string at_file(const std::string& path, long) { return path; }

}  // namespace

std::vector<std::string> read_names_file(const std::string& path, const char* what) {
  const std::string file = fmt::format("{} file {}", what, path);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    refuse(InputErrorKind::file, file, "cannot be opened ({})", std::strerror(errno));
  // On Linux fopen opens a directory for reading without error, so it is caught here, before any
  // read.
  struct stat st;
  if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    refuse(InputErrorKind::file, file, "is a directory");
  }
  LineSource source(path, in, LinePlaces{at_line, at_file});
  std::vector<std::string> names;
  Line line;
  try {
    while (source.next(line)) {
      drop_final_cr(line);
      names.emplace_back(line.begin, line.end);
    }
  } catch (const InputError& e) {
    // The source's messages start from the bare path, so the kind of file is put in front here;
    // e.kind is kept.
    throw InputError(e.kind, fmt::format("{} file {}", what, e.what()));
  }
  return names;
}

std::vector<std::string> read_label_names(const std::string& path) {
  std::vector<std::string> names = read_names_file(path, "label names");
  // The keys view the strings in names, so names must not change while this map is in use.
  std::unordered_map<std::string_view, size_t> line_of_name;
  const std::string file = fmt::format("label names file {}", path);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (const size_t space = name.find_first_of(" \t\r\v\f"); space != std::string::npos)
      refuse(InputErrorKind::content, line_of(file, i + 1),
             "name '{}' holds {}, which would end a prediction in the output", name,
             name[space] == ' '    ? "a blank"
             : name[space] == '\t' ? "a tab"
                                   : "a white space");
    // emplace keeps the earlier entry: for lines a, b, a the third is refused and seen->second is
    // 1.
    const auto [seen, fresh] = line_of_name.emplace(name, i + 1);
    if (!fresh)
      refuse(InputErrorKind::content, line_of(file, i + 1),
             "name '{}' is given on line {} too; each label index needs a name of its own", name,
             seen->second);
  }
  return names;
}

std::vector<std::string> read_feature_names(const std::string& path) {
  std::vector<std::string> names = read_names_file(path, "feature names");
  names.insert(names.begin(), std::string());
  return names;
}

}  // namespace ostra
