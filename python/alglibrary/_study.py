"""Studies: many recordings replayed in worker processes or on a Dask cluster."""

import os

from ._replay import ReplayError, analyse_file

#: The columns of the tool's study.csv, in its order.
COLUMNS = (
    "path", "name", "status", "error", "format", "duration_s", "source_rate_hz", "windows",
    "good_windows", "good_share_pct", "mean_mindfulness", "mean_focus", "mean_emotion",
    "mean_stress", "mean_fatigue", "mean_relaxation", "rel_alpha_pct", "rel_beta_pct",
    "rel_theta_pct", "focus_score_mean", "focus_score_max", "focus_rank", "stress_score_mean",
    "fatigue_score_mean", "map_focus", "map_stress", "map_fatigue", "mindfulness_score",
    "coherence_delta", "coherence_theta", "coherence_alpha", "coherence_beta",
    "coherence_gamma", "sleep_point", "sleep_time_s", "annotations", "annotated_spindles",
    "detected_spindles", "spindle_tp", "spindle_fp", "spindle_fn", "spindle_precision",
    "spindle_recall", "spindle_f1", "sleep_onset_s", "persistent_sleep_s",
    "sleep_point_minus_onset_s", "sleep_point_minus_persistent_s")


class Study:
    """The replays of a study.

    ``table``: a pandas DataFrame with the columns of ``alg-replay --batch``'s
    study.csv, one row per path in the order given. ``reports``: per path its
    ``Report``, or the ``ReplayError`` that refused it (an ``OSError`` for a file that
    cannot be opened).
    """

    def __init__(self, paths, reports):
        self.paths = list(paths)
        self.reports = list(reports)
        self.table = _table(self.paths, self.reports)

    def __repr__(self):
        failed = sum(isinstance(r, Exception) for r in self.reports)
        return "<alglibrary.Study: %d recordings, %d failed>" % (len(self.reports), failed)


def _replay_one(path, options):
    """One recording in a worker: its Report, or the ReplayError (or, for a file that
    cannot be opened, the OSError) that refused it."""
    try:
        return analyse_file(path, **options)
    except (ReplayError, OSError) as e:
        return e


def analyse_many(paths, jobs=None, client=None, **options):
    """Replays every path as ``analyse_file(path, **options)`` does, each in a
    worker process: `jobs` processes on this machine (default: one per core),
    or, given a Dask distributed `client`, one task per recording on its
    workers. Returns a ``Study``; a refused recording is listed with its error
    and does not stop the others. An `annotations` path with ``{stem}`` is the
    tool's naming rule: each recording is paired with that file in its folder,
    ``{stem}`` standing for its file name without the extension, and replayed
    without annotations where the file does not exist.
    """
    paths = [os.fspath(p) for p in paths]
    each = [_paired(options, p) for p in paths]
    if client is not None:
        futures = client.map(_replay_one, paths, each, pure=False)
        return Study(paths, client.gather(futures))
    if jobs is not None and (not isinstance(jobs, int) or jobs < 1):
        raise ValueError("jobs must be a positive number of processes, not %r" % (jobs,))
    import concurrent.futures
    import multiprocessing

    # New interpreters, not forks: a fork would copy the library's state and lock as they are.
    context = multiprocessing.get_context("spawn")
    workers = min(jobs or os.cpu_count() or 1, max(1, len(paths)))
    with concurrent.futures.ProcessPoolExecutor(workers, mp_context=context) as pool:
        reports = list(pool.map(_replay_one, paths, each))
    return Study(paths, reports)


def _paired(options, path):
    """The options of one recording: a naming rule for `annotations` resolved as the tool's
    --batch does."""
    rule = options.get("annotations")
    if not isinstance(rule, str) or "{stem}" not in rule:
        return options
    folder = path[:path.rfind("/") + 1]
    stem = path[len(folder):]
    if stem.rfind(".") > 0:
        stem = stem[:stem.rfind(".")]
    paired = folder + rule.replace("{stem}", stem)
    return dict(options, annotations=paired if os.path.isfile(paired) else None)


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


def _number(value):
    return float(value) if isinstance(value, (int, float)) else float("nan")


def _row(report):
    s = report.summary
    r = s["report"]
    windows, valid = r["windows"], r["valid"]

    def item(key, field):
        v = r.get(key)
        return _number(v.get(field)) if isinstance(v, dict) else float("nan")

    row = [s["format"], s["samples"] / 250.0, _number(s["source_rate"]), float(windows),
           float(valid), 100.0 * valid / windows if windows else float("nan")]
    row += [_number(r["mean"][k]) for k in ("mindfulness", "focus", "emotion", "stress",
                                             "fatigue", "relaxation")]
    row += [_number(r["relative_good_windows"][k]) for k in ("alpha", "beta", "theta")]
    row += [item("focus_score", "mean"), item("focus_score", "max"), item("focus_score", "rank"),
            item("stress_score", "mean"), item("fatigue_score", "mean")]
    row += [_number(r[k]) for k in ("mapFocus", "mapStress", "mapFatig")]
    row += [item("mindfulness", "score")]
    row += [item("coherence", k) for k in ("delta", "theta", "alpha", "beta", "gamma")]
    row += [float(r["sleep_point"]), _number(r.get("sleep_time_s"))]
    g = report.agreement or {}
    row += [g.get("annotations", "")]
    row += [_number(g.get(k)) for k in ("annotated", "detected", "tp", "fp", "fn", "precision",
                                         "recall", "f1", "sleep_onset_s", "persistent_sleep_s",
                                         "sleep_point_minus_onset_s",
                                         "sleep_point_minus_persistent_s")]
    return row


def _table(paths, reports):
    import pandas as pd

    rows = []
    for path, name, report in zip(paths, output_names(paths), reports):
        if isinstance(report, Exception):
            rows.append([path, name, "failed", str(report), ""] + [float("nan")] * 30 + [""] +
                        [float("nan")] * 12)
        else:
            rows.append([path, name, "ok", ""] + _row(report))
    return pd.DataFrame(rows, columns=list(COLUMNS))
