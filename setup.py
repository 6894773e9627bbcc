"""The compiled half of the Python package and the programs, built by the
project's CMake.

pyproject.toml holds the package's description; this file tells setuptools
to build the project with CMake (without MPI: the trainer trains in one
process; no tests, no benchmarks), to put the extension _ostra into the
package and the programs into the environment's bin folder, and takes the
version from CMakeLists.txt. CMAKE_BUILD_PARALLEL_LEVEL sets the compile
jobs (default 4).
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent
VERSION = re.search(r"project\(ostra VERSION ([0-9.]+)",
                    (SOURCE / "CMakeLists.txt").read_text()).group(1)
# The programs component of the build (its list is packaging/CMakeLists.txt's),
# installed here (relative to this file, as setuptools wants data files) and
# shipped as the wheel's bin/.
PROGRAMS_PREFIX = Path("build") / "programs"
PROGRAMS = re.search(r"set\(OSTRA_PROGRAMS\s+([a-z_\s]+?)\s+CACHE",
                     (SOURCE / "packaging" / "CMakeLists.txt").read_text()).group(1).split()


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", "-DOSTRA_MPI=OFF",
                        "-DOSTRA_TESTS=OFF", "-DOSTRA_BENCH=OFF",
                        f"-DOSTRA_PYTHON={sys.executable}"], check=True)
        env = dict(os.environ)
        env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "_ostra", *PROGRAMS],
                       check=True, env=env)
        built = list((build / "python" / "ostra").glob("_ostra*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build left {len(built)} _ostra modules in "
                               f"{build / 'python' / 'ostra'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        prefix = SOURCE / PROGRAMS_PREFIX
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "programs",
                        "--prefix", str(prefix), "--strip"], check=True)
        if sorted(os.listdir(prefix / "bin")) != sorted(PROGRAMS):
            raise RuntimeError(f"the install of the programs left {os.listdir(prefix / 'bin')}")


setup(version=VERSION,
      ext_modules=[CMakeExtension("ostra._ostra")], cmdclass={"build_ext": CMakeBuild},
      data_files=[("bin", [str(PROGRAMS_PREFIX / "bin" / p) for p in PROGRAMS])])
