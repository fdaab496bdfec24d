"""The library's conformance suite from Python.

The suite is the native one (libalgconformance, the same cases as the
``alg-conformance`` program): every family of the library on fixed inputs,
every result compared bit for bit with the digests checked in with the
sources. It needs the library's state at load, so it always runs in a fresh
Python process of its own, whatever this process has called before.
"""

import os
import subprocess
import sys

from . import _native

_REPORT_CAPACITY = 1 << 16


class ConformanceResult:
    """The outcome of a run: ``passed`` and the text ``report``."""

    def __init__(self, passed, report):
        self.passed = passed
        self.report = report

    def __bool__(self):
        return self.passed

    def __repr__(self):
        return "ConformanceResult(passed=%r)" % self.passed


def _load():
    ffi, lib, _, _ = _native.get(_native.ALGCONFORMANCE)
    return ffi, lib


def promise():
    """``"alglibrary <version> conformance <digest>"``: the version of the
    library and the overall digest its results promise (the line that
    ``alg-conformance --version`` and the Java runner print)."""
    ffi, lib = _load()
    return "alglibrary %s conformance %s" % (ffi.string(lib.alg_conformance_version()).decode(),
                                             ffi.string(lib.alg_conformance_promise()).decode())


def _run_here():
    """Runs the suite in this process (which must not have called the library)."""
    ffi, lib = _load()
    report = ffi.new("char[]", _REPORT_CAPACITY)
    failures = lib.alg_conformance_run(report, _REPORT_CAPACITY)
    sys.stdout.write(ffi.string(report).decode())
    return 0 if failures == 0 else 1


def conformance(verbose=True):
    """Runs the conformance suite in a fresh Python process and returns a
    :class:`ConformanceResult` (true when every family passed); with
    ``verbose`` the report is printed: one PASS or FAIL line per family, the
    first differing output of a failing one, and the overall digest."""
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        p for p in (package_parent, env.get("PYTHONPATH")) if p)
    child = subprocess.run(
        [sys.executable, "-c", "import sys; from alglibrary import _conformance; "
         "sys.exit(_conformance._run_here())"],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    report = child.stdout
    if child.returncode not in (0, 1) or not report:
        report += child.stderr
    if verbose:
        sys.stdout.write(report)
    return ConformanceResult(child.returncode == 0, report)
