"""The headband library's analysis in Python, with exactly the phone's numbers.

High level, the replay of a recording as the ``alg-replay`` tool does it:

    report = alglibrary.analyse_file("recording.edf")
    report.windows          # pandas DataFrame, one row per analysis window
    report.summary          # dict: the tool's --json content
    report.plot()           # matplotlib figure of the tool's chart
    report.events           # the sleep detector's events (DataFrame)
    report.agreement        # with annotations=: agreement with expert scoring (dict)

``analyse(fp7, fp8, rate=...)`` replays two channels held in memory and
``from_mne(raw)`` an MNE recording. ``analyse_many(paths, jobs=None,
client=None)`` replays a study in worker processes or on a Dask cluster:
``study.table`` has one row per recording, ``study.reports`` each Report.

Low level, every exported C function, record and state variable through cffi:
``alglibrary.lib`` and ``alglibrary.ffi`` (loaded on first use; see
``alglibrary._native`` for where the library is looked for). All state is
process-wide: hold ``alglibrary.lock`` around direct calls made from several
threads; ``reset_state()`` puts every state variable back to its value at load
(each replay starts from that state on its own).

``conformance()`` runs the library's conformance suite in a fresh process and
says whether this build computes every result to the bit as promised
(``python3 -m alglibrary --version`` prints the version and the digest).
"""

from ._version import __version__

from ._conformance import conformance
from ._mne import from_mne
from ._native import LibraryNotFoundError, lock, reset_state
from ._replay import ReplayError, analyse, analyse_file
from ._report import Report
from ._study import Study, analyse_many

__all__ = ["LibraryNotFoundError", "Report", "ReplayError", "Study", "analyse", "analyse_file",
           "analyse_many", "conformance", "ffi", "from_mne", "lib", "library_path", "lock",
           "reset_state"]


def __getattr__(name):
    # lib, ffi and library_path load the library on first use, so that importing
    # the package works (and says nothing) before the library is built.
    from . import _native

    if name in ("ffi", "lib", "library_path"):
        ffi, lib, path, _ = _native.get(_native.ALGLIBRARY)
        return {"ffi": ffi, "lib": lib, "library_path": path}[name]
    raise AttributeError("module 'alglibrary' has no attribute %r" % name)
