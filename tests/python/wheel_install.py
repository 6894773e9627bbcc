"""The package as a user installs it: a wheel built from a copy of the
source tree with pip (offline, the system's setuptools), installed into a
fresh virtual environment that sees the system's packages, and the Python
tests run there against the installed package.

    wheel_install.py SOURCE_DIR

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


def main():
    source = Path(sys.argv[1]).resolve()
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
        run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
             "-w", tmp / "wheels", tree], env=env, cwd=tmp)
        wheels = list((tmp / "wheels").glob("ostra-*.whl"))
        assert len(wheels) == 1, wheels
        venv = tmp / "venv"
        run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=env)
        python = venv / "bin" / "python"
        run([python, "-m", "pip", "install", "--no-index", wheels[0]], env=env, cwd=tmp)
        # The tests run from outside the source tree, on the installed copy.
        run([python, "-c", "import ostra, sys; p = ostra.__file__; "
             f"sys.exit(0 if p.startswith({str(venv)!r}) else 'ostra imported from ' + p)"],
            env=env, cwd=tmp)
        run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "--basetemp", tmp / "pytest",
             tree / "tests" / "python"],
            env=env, cwd=tmp)


if __name__ == "__main__":
    main()
