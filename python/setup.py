"""Builds zuresample's extension with CMake from the library's own sources.

The package lives in python/ of the zuresample source tree; the extension
links the static library, built here from ../ with the same flags as any
CMake build, so it gives the library's bits.  Offline with Debian's packages:

    python3 -m pip install --no-build-isolation ./python
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = pathlib.Path(__file__).resolve().parent
root = here.parent


def library_version():
    """The library's version, written once in include/zu_defs.h."""
    fields = {}
    for line in (root / "include" / "zu_defs.h").read_text().splitlines():
        m = re.match(r"#define ZU_VERSION_(MAJOR|MINOR|PATCH) (\d+)", line)
        if m:
            fields[m.group(1)] = m.group(2)
    return ".".join(fields[k] for k in ("MAJOR", "MINOR", "PATCH"))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (root / "include" / "zu_stream.h").is_file():
            sys.exit(f"zuresample: {root} is not the zuresample source tree; build python/ from inside it")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        import pybind11

        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(
            ["cmake", "-S", str(root), "-B", str(build), *generator,
             "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DZU_BUILD_PYTHON=ON",
             "-DZU_BUILD_TESTS=OFF", "-DZU_BUILD_TOOLS=OFF", "-DZU_BUILD_GST=OFF", "-DZU_BUILD_ALSA=OFF",
             "-DZU_BUILD_COMPAT=OFF",
             f"-DPython3_EXECUTABLE={sys.executable}", f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_zuresample", "-j", jobs])
        built = next((build / "python" / "zuresample").glob("_zuresample*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="zuresample",
    version=library_version(),
    description="Bit-exact audio sample-rate conversion for NumPy arrays",
    packages=["zuresample"],
    package_data={"zuresample": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("zuresample._zuresample")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"files": ["soundfile"], "dask": ["distributed"]},
)
