"""The package's build: its version is the project's (the top CMakeLists.txt), and the
installed package gets it written into alglibrary/_version.py (from _version.py.in)."""

import os
import runpy

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))


def version():
    # An sdist's _version.py holds the version itself; the source tree's reads CMakeLists.txt.
    return runpy.run_path(os.path.join(HERE, "alglibrary", "_version.py"))["__version__"]


def write_version(package_dir):
    with open(os.path.join(HERE, "_version.py.in"), encoding="utf-8") as f:
        text = f.read().replace("@PROJECT_VERSION@", version())
    target = os.path.join(package_dir, "_version.py")
    if os.path.exists(target):
        os.remove(target)  # a hard link to the source's file in an sdist's tree
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


class BuildPy(build_py):
    def run(self):
        super().run()
        write_version(os.path.join(self.build_lib, "alglibrary"))


class Sdist(sdist):
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        write_version(os.path.join(base_dir, "alglibrary"))


setup(version=version(), cmdclass={"build_py": BuildPy, "sdist": Sdist})
