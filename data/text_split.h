// The string splitter of the model readers and the label lists.
#pragma once

#include <string>
#include <vector>

namespace ostra {

// Pieces of text between occurrences of delimiter. A single trailing empty
// piece is dropped; an empty text gives no piece.
std::vector<std::string> split(std::string text, char delimiter);

}  // namespace ostra
