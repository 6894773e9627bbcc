/*
 * Answers a lone --version argument by printing the version string; with any other argument count
 * it returns false and prints nothing.
 */
#include "io/version.h"

#include <cstring>
#include <iostream>

namespace ostra {

const char* version() { return OSTRA_VERSION; }

void print_version(const char* program) { std::cout << program << " " << version() << std::endl; }

bool asked_for_version(int argc, char** argv, const char* program) {
  if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
  print_version(program);
  return true;
}

}  // namespace ostra
