// Text as a JSON string literal, for the programs' --json outputs.
#pragma once

#include <string>
#include <string_view>

namespace ostra {

// "..." with quotes, backslashes and control characters escaped. The bytes
// of valid UTF-8 pass as they are; a byte that is not part of a valid
// sequence (a file name in another encoding) becomes \udcXX, XX the byte,
// as Python's surrogateescape reads it back, so the output is always JSON
// and the name can be recovered exactly.
std::string json_string(std::string_view text);

}  // namespace ostra
