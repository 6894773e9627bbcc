// The label counts file; see label_counts_file.h.
#include "predict/label_counts_file.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "input/input_file.h"

namespace ostra {

// Interns the name on each line into the caller's dictionary and stores the count under the id
// returned, giving up on the whole file at the first bad line.
std::vector<int64_t> read_label_counts_file(const std::string& path, ClassDictionary& classes) {
  LineSource source = open_input_file(path);
  std::vector<int64_t> count(classes.names.size(), 0);
  std::vector<char> named(count.size(), 0);
  char* begin;
  char* end;
  size_t lines = 0;
  while (next_line(source, &begin, &end)) {
    ++lines;
    const std::string line(begin, end);
    const size_t blank = line.find_last_of(" \t");
    // First and last blank must coincide, so "a b 3" and a doubled space are both refused.
    if (blank == std::string::npos || blank == 0 || line.find_first_of(" \t") != blank)
      throw std::runtime_error(where(source, "expected \"name count\", found \"" + line + "\""));
    const std::string name = line.substr(0, blank), text = line.substr(blank + 1);
    errno = 0;
    char* stop = nullptr;
    const long long n = std::strtoll(text.c_str(), &stop, 10);
    // strtoll accepts a sign and clamps on overflow, hence the explicit tests; "12x" fails because
    // parsing stops at x.
    if (text.empty() || text[0] == '-' || text[0] == '+' || *stop != '\0' || errno == ERANGE)
      throw std::runtime_error(where(
          source, "the count of " + name + " is not a whole number from 0: \"" + text + "\""));
    const size_t id = static_cast<size_t>(classes.intern(name));
    if (id >= count.size()) {
      count.resize(id + 1, 0);
      named.resize(id + 1, 0);
    }
    // A count of 0 is valid, so a separate flag marks names already seen.
    if (named[id]) throw std::runtime_error(where(source, "label " + name + " is given twice"));
    named[id] = 1;
    count[id] = n;
  }
  if (lines == 0) throw std::runtime_error("label counts file " + path + " holds no line");
  return count;
}

}  // namespace ostra
