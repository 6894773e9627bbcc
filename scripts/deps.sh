# Sourced by the README's commands: installs the Debian packages that are
# missing, as root with apt-get, otherwise prints the command to run.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

# What building and running the two programs and the Python package needs
# (matplotlib draws the report page's figures; dpkg-dev's dpkg-shlibdeps
# finds the Debian package's dependencies).
OSTRA_BUILD_PACKAGES=(g++ make cmake libgtest-dev libopenmpi-dev openmpi-bin
  python3-dev pybind11-dev python3-numpy python3-scipy python3-matplotlib dpkg-dev)

# What the Python package's tests add: pytest; pip, setuptools, wheel and
# venv for the test that builds a wheel and installs it into a fresh virtual
# environment; scikit-learn for the estimator's clone and grid-search test;
# chromium, in which the report page's test renders the page.
OSTRA_PYTHON_TEST_PACKAGES=(python3-pytest python3-pip python3-setuptools python3-wheel
  python3-venv python3-sklearn chromium)

# What the test command's robustness stages add: clang with libFuzzer and its
# sanitizer run-times (fuzz stage), clang's OpenMP run-time with its
# thread-sanitizer tool (thread-sanitizer stage), valgrind (memcheck tests),
# iproute2 (the multi-host test's network namespaces).
OSTRA_ROBUSTNESS_PACKAGES=(clang libclang-rt-dev libomp-dev valgrind iproute2)

# mpiexec flags: ranks may outnumber cores; a worker's threads must not be
# pinned to one core; OpenMPI refuses root unless told.
ostra_mpiexec_flags() {
  local flags=(--oversubscribe --bind-to none)
  [ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
  echo "${flags[@]}"
}
