#include "io/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "io/error.h"

namespace ostra {

void hold_closed_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // The lowest free descriptor is the closed one; any other is not kept.
    if (held >= 0 && held != fd) close(held);
  }
}

void finish_standard_output() {
  // The stream keeps the failure of any earlier write, whose cause the C
  // library's errno no longer holds reliably: the line says what failed.
  std::cout.flush();
  if (!std::cout) refuse(InputErrorKind::file, "standard output", "write error");
}

}  // namespace ostra
