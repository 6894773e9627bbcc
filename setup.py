"""The compiled half of the Python package, built by the project's CMake.

pyproject.toml holds the package's description; this file only tells
setuptools to build the extension _ostra with CMake (the trainer, its MPI,
the tests and the benchmarks left out) and to put it into the package.
CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (default 4).
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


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
        subprocess.run(["cmake", "--build", str(build), "--target", "_ostra"], check=True,
                       env=env)
        built = list((build / "python" / "ostra").glob("_ostra*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build left {len(built)} _ostra modules in "
                               f"{build / 'python' / 'ostra'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[CMakeExtension("ostra._ostra")], cmdclass={"build_ext": CMakeBuild})
