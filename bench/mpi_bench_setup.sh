# Shared set-up of the end-to-end training benchmarks, sourced by them once
# `build` (the build directory) is set: the launcher and its flags, the two
# programs (checked to be built, with any other PROGRAM the script runs), and
# a fresh work directory, entered and removed on exit. NAME names the work
# directory.
# usage: source mpi_bench_setup.sh NAME [PROGRAM...]

# --bind-to none: OpenMPI otherwise pins each rank of a 2-process job to one
# core, and all threads of the worker would share it.
flags=(--oversubscribe --bind-to none)
[ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
mpiexec=${MPIEXEC:-mpiexec}
gen="$build/tools/gen_data"
fit="$build/train/ostrafit"
for exe in "$gen" "$fit" "${@:2}"; do
  [ -x "$exe" ] || { echo "$1: $exe is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ostra_$1.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
