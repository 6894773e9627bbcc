// The one version string of every program, set by the build from the
// project's version.
#pragma once

namespace ostra {

// The version, e.g. "0.9.0".
const char* version();

// Prints "<program> <version>" on standard output.
void print_version(const char* program);

// Whether the command line is "<program> --version"; if so the version has
// been printed and the caller ends with status 0.
bool asked_for_version(int argc, char** argv, const char* program);

}  // namespace ostra
