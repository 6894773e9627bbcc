// Temporary files beside an output, renamed over it once complete.
#pragma once

#include <string>

namespace ostra {

// Creates a new file from path_template (ending in XXXXXX, replaced by
// mkstemp) and returns its open descriptor, or -1 with errno set. The file
// gets the mode of any new file of this process (0666 under the umask), not
// mkstemp's private 0600, so the finished output is readable as usual.
int create_temporary_file(std::string& path_template);

}  // namespace ostra
