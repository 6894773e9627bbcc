"""The package as a user installs it: pip install --no-build-isolation in a
copy of the source tree (offline, the system's setuptools), into a fresh
virtual environment that sees the system's packages, and the Python
tests run there against the installed package. The wheel also puts the
programs on the environment's PATH (the trainer built without MPI): their
version is the package's, and the quick start runs with them alone.

    wheel_install.py SOURCE_DIR VERSION PROGRAM...

Everything is written inside one temporary folder, removed at the end. The
programs the tests compare with come from the environment (OSTRA_FIT, ...).
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def run(args, **kw):
    print("+", " ".join(str(a) for a in args), flush=True)
    subprocess.run([str(a) for a in args], check=True, **kw)


def check_programs(venv, version, programs, tmp, env):
    """The programs in the environment's bin folder, each of the project's
    version, the trainer one that trains in one process without MPI."""
    bin_dir = venv / "bin"
    for program in programs:
        path = bin_dir / program
        assert path.is_file() and os.access(path, os.X_OK), f"{path} is not installed"
        out = subprocess.run([path, "--version"], capture_output=True, text=True, check=True)
        assert out.stdout == f"{program} {version}\n", out.stdout
    usage = subprocess.run([bin_dir / "ostrafit"], capture_output=True, text=True)
    assert usage.returncode == 0, usage
    assert usage.stderr.splitlines()[-1] == (
        "this ostrafit is built without MPI: it trains in one process with num_thread threads"
    ), usage.stderr
    libraries = subprocess.run(["ldd", bin_dir / "ostrafit"], capture_output=True, text=True,
                               check=True).stdout
    assert "libmpi" not in libraries, libraries
    run([Path(__file__).resolve().parent.parent / "install" / "quick_start.sh", bin_dir,
         tmp / "quick_start"], env=env)


def main():
    source = Path(sys.argv[1]).resolve()
    version = sys.argv[2]
    programs = sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="ostra-wheel-") as tmp:
        tmp = Path(tmp)
        # A copy, so that the build's own files (build/, egg-info) stay out
        # of the source tree.
        tree = tmp / "src"
        def ignore(folder, names):
            top = Path(folder) == source
            return [n for n in names if n == "__pycache__" or n.endswith(".egg-info") or
                    (top and (n.startswith("build") or n in (".git", "run")))]

        shutil.copytree(source, tree, ignore=ignore)
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        # The extension's build is this test's longest part: one job per
        # core this process may use.
        env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(len(os.sched_getaffinity(0))))
        # No index is reachable: pip must not try one.
        env["PIP_NO_INDEX"] = "1"
        venv = tmp / "venv"
        run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=env)
        python = venv / "bin" / "python"
        # What a user types in the source tree: pip builds the wheel (with
        # the system's setuptools) and installs it.
        run([python, "-m", "pip", "install", "--no-build-isolation", "."],
            env=env, cwd=tree)
        # The tests run from outside the source tree, on the installed copy.
        run([python, "-c", "import ostra, sys; p = ostra.__file__; "
             f"sys.exit(0 if p.startswith({str(venv)!r}) else 'ostra imported from ' + p)"],
            env=env, cwd=tmp)
        # One version: the package's, the installed distribution's (the
        # wheel's) and the programs'.
        run([python, "-c", "import importlib.metadata as m, ostra, sys; "
             "v = (ostra.__version__, m.version('ostra')); "
             f"sys.exit(0 if v == ({version!r},) * 2 else str(v))"],
            env=env, cwd=tmp)
        check_programs(venv, version, programs, tmp, env)
        run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--basetemp", tmp / "pytest",
             tree / "tests" / "python"],
            env=env, cwd=tmp)


if __name__ == "__main__":
    main()
