"""Studies: many recordings replayed in worker processes or on a Dask cluster.

The table's columns, each recording's row and the pairing of recordings with annotation
files are libalgreplay's, as alg-replay --batch makes them."""

import csv
import os

from . import _native, _pool, _replay
from ._replay import ReplayError
from ._report import Report


class Study:
    """The replays of a study.

    ``table``: a pandas DataFrame with the columns of ``alg-replay --batch``'s
    study.csv, one row per path in the order given. ``reports``: per path its
    ``Report``, or the error that failed it: the ``ReplayError`` that refused it, an
    ``OSError`` for a file that cannot be opened, a ``MemoryError``, the
    ``RuntimeError`` of a worker that ended while replaying it, Dask's ``KilledWorker``.
    ``agreement``: with annotations, the pooled agreement as alg-replay --batch writes
    it to study-agreement.csv, a DataFrame of one row per comparison (reference, the
    scorer; test, "detector" or another scorer) with the recordings it was made in,
    the summed TP/FP/FN with their precision, recall and F1, and the mean and sample
    standard deviation of the recordings' F1; None without annotations.
    """

    def __init__(self, paths, replays):
        """`replays`: per path the pair of its Report and its cells of study.csv, or the
        pair of the error that refused it and None."""
        self.paths = list(paths)
        self.reports = [report for report, _ in replays]
        self._names = output_names(self.paths)
        self._rows = [_row(path, name, replay)
                      for path, name, replay in zip(self.paths, self._names, replays)]
        self.table = _table(self._rows)
        self.agreement = _pooled(self.reports)

    def to_html(self, folder):
        """Writes the pages ``alg-replay --batch FOLDER --html`` writes: FOLDER/NAME.html for
        each recording replayed and FOLDER/index.html, a table of all linking those pages
        (libalgreplay's writer; the folder must exist)."""
        folder = os.fspath(folder)
        for name, report in zip(self._names, self.reports):
            if isinstance(report, Report):
                _replay.write_page(report, os.path.join(folder, name + ".html"), name)
        _replay.write_study_index(folder, self._rows)

    def __repr__(self):
        failed = sum(isinstance(r, Exception) for r in self.reports)
        return "<alglibrary.Study: %d recordings, %d failed>" % (len(self.reports), failed)


def analyse_many(paths, jobs=None, client=None, **options):
    """Replays every path as ``analyse_file(path, **options)`` does, each in a
    worker process: `jobs` processes on this machine (default: one per core),
    or, given a Dask distributed `client`, one task per recording on its
    workers. Returns a ``Study``; a recording that fails for any reason is listed
    with its error and does not stop the others (a worker that ends while it
    replays a recording, killed for its memory say, fails that recording; on Dask,
    a task whose worker was lost is run again as Dask does, and fails with
    ``KilledWorker`` after Dask's allowed failures). An `annotations` path with
    ``{stem}`` is the tool's naming rule: each recording is paired with that file
    in its folder, ``{stem}`` standing for its file name without the extension,
    and replayed without annotations where the file does not exist.

    The local workers run the package's own module (``python3 -m alglibrary._worker``),
    never the caller's main module, so a script needs no main guard. Ctrl-C ends them
    at once and raises KeyboardInterrupt.
    """
    paths = [os.fspath(p) for p in paths]
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1):
        raise ValueError("jobs must be a positive number of processes, not %r" % (jobs,))
    _replay.file_options(**options)  # a wrong option is the call's error, not each recording's
    each = [_paired(options, p) for p in paths]
    if client is not None:
        replays = [_replayed(a) for a in _on_dask(client, paths, each)]
    else:
        workers = min(jobs or os.cpu_count() or 1, max(1, len(paths)))
        replays = _pool.replay_all(list(zip(paths, each)), workers, _replayed)
    for (report, _), opts in zip(replays, each):
        if isinstance(report, Report):
            report._page = (report._page[0], _replay._page_options(**opts))
    return Study(paths, replays)


def _on_dask(client, paths, each):
    """Each recording's answer from a Dask task, or the error that ended its task."""
    import distributed

    from . import _worker

    futures = client.map(_worker.replay, paths, each, pure=False)
    try:
        distributed.wait(futures)
    except BaseException:
        client.cancel(futures)
        raise
    answers = []
    for future in futures:
        try:
            answers.append(future.result())
        except Exception as e:  # KilledWorker after Dask's allowed failures, say
            answers.append(e)
    return answers


def _replayed(answer):
    """A worker's answer as the pair of the Report and its cells of study.csv, or of the
    error that failed the recording and None."""
    if isinstance(answer, BaseException):
        return answer, None
    try:
        return _replay.report_of(answer), answer["cells"]
    except Exception as e:
        return e, None


def _paired(options, path):
    """The options of one recording: naming rules for `annotations` (one, or a list or dict
    of scorers' rules) resolved as the tool's --batch does, the scorers keeping their names
    where some file is missing."""
    rules = options.get("annotations")
    if isinstance(rules, str):
        if "{stem}" not in rules:
            return options
        return dict(options, annotations=_resolved(rules, path) or None)
    if isinstance(rules, (list, tuple)) and rules and all(isinstance(r, str) for r in rules):
        rules = {"scorer%d" % (k + 1): r for k, r in enumerate(rules)}
    if not isinstance(rules, dict) or not any(
            isinstance(r, str) and "{stem}" in r for r in rules.values()):
        return options
    paired = {name: _resolved(r, path) if isinstance(r, str) and "{stem}" in r else r
              for name, r in rules.items()}
    # every scorer keeps its place, None where its rule pairs no file with this recording
    return dict(options, annotations={n: p or None for n, p in paired.items()}
                if any(paired.values()) else None)


def _resolved(rule, path):
    """The file the naming rule pairs with the recording, or "" where there is none."""
    return _text(lambda ffi, lib: lib.algreplay_paired_annotations(os.fsencode(rule),
                                                                    os.fsencode(path)))


def _text(call):
    """The text a libalgreplay call hands out (malloc'd), decoded as a file name."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    pointer = call(ffi, lib)
    if pointer == ffi.NULL:
        raise MemoryError("libalgreplay")
    try:
        return os.fsdecode(ffi.string(pointer))
    finally:
        lib.algreplay_free_text(pointer)


def output_names(paths):
    """The names alg-replay --batch gives these recordings' outputs (libalgreplay's rule)."""
    from . import _native

    if not paths:
        return []
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    encoded = [ffi.new("char[]", os.fsencode(p)) for p in paths]
    array = ffi.new("char *[]", encoded)
    size = lib.algreplay_output_names(array, len(encoded), ffi.NULL, 0)
    block = ffi.new("char[]", max(size, 1))
    if size == 0 or lib.algreplay_output_names(array, len(encoded), block, size) != size:
        raise MemoryError("algreplay_output_names")
    return [os.fsdecode(n) for n in ffi.buffer(block, size)[:].split(b"\0")[:len(paths)]]


def columns():
    """The columns of the tool's study.csv, in its order, each with what its cells hold:
    "text", "real" (numbers) or "integer" (whole numbers)."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    kinds = {lib.ALGREPLAY_COLUMN_TEXT: "text", lib.ALGREPLAY_COLUMN_REAL: "real",
             lib.ALGREPLAY_COLUMN_INTEGER: "integer"}
    out = []
    kind = ffi.new("int *")
    while True:
        name = lib.algreplay_study_column(len(out), kind)
        if name == ffi.NULL:
            return out
        out.append((ffi.string(name).decode("ascii"), kinds[kind[0]]))


def _row(path, name, replay):
    """The row of study.csv of one recording, as its text."""
    report, cells = replay
    error = "" if cells is not None else _message(report)
    return _text(lambda ffi, lib: lib.algreplay_study_row(
        os.fsencode(path), os.fsencode(name), ffi.NULL if cells is None else cells,
        error.encode("utf-8", "surrogateescape")))


def _message(error):
    """The error column's text: a refused input's message as the tool writes it; else the
    kind of failure and its message."""
    if isinstance(error, ReplayError):
        return str(error)
    return "%s: %s" % (type(error).__name__, error) if str(error) else type(error).__name__


#: The pandas type of each kind of column: integers nullable, so that a recording without
#: a count (a failed one, say) keeps the column's integers.
_DTYPES = {"text": object, "real": "float64", "integer": "Int64"}


def _comparisons(report):
    """The comparisons of one replayed recording where the detector searched: (reference,
    test, tp, fp, fn)."""
    out = [(g["scorer"], "detector", g["tp"], g["fp"], g["fn"])
           for g in report.agreements if g.get("searched")]
    out += [(p["reference"], p["test"], p["matched"]["tp"], p["matched"]["fp"],
             p["matched"]["fn"]) for p in report.scorer_pairs if p.get("searched")]
    return out


def _pooled(reports):
    """The pooled agreement of the replayed recordings (libalgreplay's study-agreement.csv),
    or None where none had annotations."""
    import io

    import pandas as pd

    done = [r for r in reports if not isinstance(r, Exception)]
    if not any(r.agreements for r in done):
        return None
    rows = [c for r in done for c in _comparisons(r)]
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    names = [[ffi.new("char[]", c[k].encode("utf-8")) for c in rows] for k in (0, 1)]
    counts = [ffi.new("size_t[]", [c[k] for c in rows] or [0]) for k in (2, 3, 4)]
    text = _text(lambda ffi, lib: lib.algreplay_study_agreement(
        len(rows), ffi.new("char *[]", names[0] or 1), ffi.new("char *[]", names[1] or 1),
        *counts))
    return pd.read_csv(io.StringIO(text), dtype={"reference": object, "test": object},
                       float_precision="round_trip")


def _table(texts):
    import pandas as pd

    kinds = columns()
    rows = [next(csv.reader([text])) for text in texts]
    table = {}
    for k, (name, kind) in enumerate(kinds):
        cells = [row[k] for row in rows]
        if kind == "text":
            values = cells
        elif kind == "real":
            values = [float(c) if c else float("nan") for c in cells]
        else:  # written as the shortest number, "2e+06" say: exact as a float
            values = [int(float(c)) if c else None for c in cells]
        table[name] = pd.Series(values, dtype=_DTYPES[kind])
    return pd.DataFrame(table, columns=[n for n, _ in kinds])
