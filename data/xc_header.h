// The first line of a file in the repository's XC form: "N D L" (or "N D",
// "N L" in its two-file form).
#pragma once

namespace ostra {

// Whether [begin, end) is two or three blank-separated non-negative decimal
// integers and nothing else.
bool looks_like_xc_header(const char* begin, const char* end);

}  // namespace ostra
