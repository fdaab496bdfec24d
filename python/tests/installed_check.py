"""Run by CTest against an install prefix: the installed package finds the
installed library and header by itself (no ALGLIBRARY_LIBDIR) and calls it.
Usage: installed_check.py PREFIX (with PYTHONPATH at the prefix's Python folder)."""

import os
import sys

import alglibrary
from alglibrary import _native

prefix = os.path.realpath(sys.argv[1])


def inside(path):
    return os.path.realpath(path).startswith(prefix + os.sep)


assert inside(alglibrary.__file__), alglibrary.__file__
_, _, library, header = _native.get(_native.ALGLIBRARY)
assert inside(library) and inside(header), (library, header)
result = alglibrary.ffi.new("double[2]")
alglibrary.lib.cal_std(alglibrary.ffi.new("double[]", [1.0, 3.0, 5.0]), 3, result)
assert list(result) == [3.0, 2.0], list(result)
print("installed package: %s, library %s, header %s" % (alglibrary.__file__, library, header))
