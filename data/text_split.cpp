#include "data/text_split.h"

namespace ostra {

std::vector<std::string> split_all(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type at = text.find(delimiter, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string> split(std::string text, char delimiter) {
  std::vector<std::string> pieces = split_all(text, delimiter);
  // Only the one piece after the last delimiter may be dropped, so "a,"
  // gives "a" while "a,," keeps one empty piece.
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace ostra
