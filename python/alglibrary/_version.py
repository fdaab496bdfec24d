"""The package's version: the project's, written once, in the top CMakeLists.txt.

This file serves the source tree (python/ beside the top CMakeLists.txt). Every installed
copy has it replaced by one that holds the version itself (../_version.py.in, filled in by
`cmake --install` and by setup.py for pip).
"""

import os
import re

PROJECT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                            "CMakeLists.txt")


def project_version(path=PROJECT_FILE):
    """The VERSION of the project() call in the CMakeLists.txt at path."""
    with open(path, encoding="utf-8") as f:
        match = re.search(r"^project\(alglibrary VERSION ([0-9][0-9.]*)", f.read(), re.M)
    if not match:
        raise RuntimeError("no 'project(alglibrary VERSION ...)' in %s" % path)
    return match.group(1)


__version__ = project_version()
