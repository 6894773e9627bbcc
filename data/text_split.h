// The string splitters: of the model readers and label lists (split), and
// of every comma-separated list (split_all).
#pragma once

#include <string>
#include <vector>

namespace ostra {

// Pieces of text between occurrences of delimiter. A single trailing empty
// piece is dropped; an empty text gives no piece.
std::vector<std::string> split(std::string text, char delimiter);

// Every piece of text between occurrences of delimiter, empty ones
// included: "" gives one empty piece, "a," gives "a" and "".
std::vector<std::string> split_all(const std::string& text, char delimiter);

}  // namespace ostra
