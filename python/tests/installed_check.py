"""Run by CTest against an install prefix: the installed package finds the
installed library and header by itself (no ALGLIBRARY_LIBDIR) and calls it.
Usage: installed_check.py PREFIX (with PYTHONPATH at the prefix's Python folder)."""

import math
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
_, _, replay, replay_header = _native.get(_native.ALGREPLAY)
assert inside(replay) and inside(replay_header), (replay, replay_header)
t = [i / 250.0 for i in range(250 * 10)]
signal = [20 * math.sin(2 * math.pi * 10 * x) + 5 * math.sin(2 * math.pi * 23 * x) for x in t]
report = alglibrary.analyse(signal, signal[::-1])
assert len(report.windows) == report.summary["report"]["windows"] > 10, report.text
print("installed package: %s, libraries %s, %s" % (alglibrary.__file__, library, replay))
