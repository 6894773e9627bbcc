// Linked into every program and test of the sanitizer build: the run-time
// settings the suite relies on, so that running a test by hand, through
// CTest or under mpiexec needs no environment.
//
// Leaks inside the MPI library and its plug-ins (allocations made during MPI
// start-up that the library never frees) are suppressed by library name;
// our own allocations are never suppressed. Plug-ins are unloaded before the
// leak check, so their frames are only named with full stacks
// (fast_unwind_on_malloc=0).
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0:print_suppressions=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmpi.so\n"
         "leak:libopen-rte.so\n"
         "leak:libopen-pal.so\n"
         "leak:libpmix.so\n"
         "leak:libhwloc.so\n"
         "leak:libevent\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
