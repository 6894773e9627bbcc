#!/bin/sh
# with_status.sh PROGRAM ARGS...: runs the program, its error stream merged
# into its output, and appends "exit status N". CTest ignores the status of a
# test judged by its output, so the status becomes part of that output.
"$@" 2>&1
echo "exit status $?"
