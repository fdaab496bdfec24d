"""Replays through libalgreplay: one file, or two channels in memory."""

import os
import tempfile

import numpy as np

from . import _checks, _native
from ._report import ENERGY_COLUMNS, INDEX_COLUMNS, WINDOW_COLUMNS, Report, parse_summary


class ReplayError(ValueError):
    """The replay refused the input (the message says why)."""


class _Options:
    """An algreplay_options of the arguments: their kinds checked here, their values by
    libalgreplay (a value it refuses raises ValueError with its message). The struct's C
    strings live as long as this object."""

    def __init__(self, device=None, channels=None, rate=0.0, layout=None, fmt=None,
                 fill_gaps=0, stream=None, spindle_label=None, match_iou=None, epoch_s=None,
                 stage_codes=None, search_from_baseline=False, score_span=None):
        self.ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
        self._strings = []
        opt = self.c = self.ffi.new("algreplay_options *")
        opt.device = self._string(_checks.text("device", device))
        labels = _checks.channels(channels)
        if labels is not None:
            opt.channels[0], opt.channels[1] = (self._string(v) for v in labels)
        opt.rate = _checks.rate(rate)
        opt.layout = self._string(_checks.text("layout", layout))
        opt.format = self._string(_checks.text("format", fmt))
        opt.fill_gaps = _checks.fill_gaps(fill_gaps)
        opt.stream = self._string(_checks.text("stream", stream))
        opt.spindle_label = self._string(_checks.text("spindle_label", spindle_label))
        opt.match_iou = _checks.match_iou(match_iou)
        opt.epoch_s = _checks.epoch_s(epoch_s)
        opt.stage_codes = self._string(_checks.text("stage_codes", stage_codes))
        opt.search_from_baseline = _checks.flag("search_from_baseline", search_from_baseline)
        opt.score_span = self._string(_checks.score_span(score_span))
        result = self.ffi.new("algreplay_result *")
        status = lib.algreplay_check_options(opt, result)
        error = self.ffi.string(result.error).decode("utf-8", "replace") if result.error else ""
        lib.algreplay_free(result)
        if status != 0:
            raise ValueError(error or "the options were refused")

    def _string(self, value):
        if value is None:
            return self.ffi.NULL
        s = self.ffi.new("char[]", value)
        self._strings.append(s)
        return s

    def with_annotations(self, scorers):
        """The struct with the scorers' files (bytes, each FILE or NAME=FILE; an empty list
        for none)."""
        self.c.annotations = self._string(scorers[0] if scorers else None)
        more = [self._string(v) for v in scorers[1:]]
        self._more = self.ffi.new("const char *[]", more or 1)
        self.c.more_annotations = self._more if more else self.ffi.NULL
        self.c.more_annotation_count = len(more)
        return self.c


class _Annotations:
    """The annotations argument as the replay's scorers, each a file (bytes, as FILE or
    NAME=FILE): a path as it is; annotations (an object with onset, duration and description
    sequences, as MNE's Annotations, or (onset, duration, description) triples, onsets in
    seconds from the first sample) as a temporary tab-separated file that lives as long as
    this object's context; a list of those, one per scorer named by position, or a dict of
    scorer names to them."""

    def __init__(self, value):
        self.value = value
        self.temporaries = []

    def __enter__(self):
        v = self.value
        if v is None:
            return []
        if isinstance(v, dict):
            return [self._named(name, item) for name, item in v.items()]
        if isinstance(v, (list, tuple)) and v and all(_is_scoring(item) for item in v):
            return [self._file(item) for item in v]
        return [self._file(v)]

    def _named(self, name, item):
        if not isinstance(name, str):
            raise TypeError("annotations' scorer names must be strings, not %s"
                            % type(name).__name__)
        # None: the scorer did not score this recording and keeps its place (NAME=)
        return name.encode("utf-8") + b"=" + (b"" if item is None else self._file(item))

    def _file(self, v):
        if isinstance(v, (str, bytes, os.PathLike)):
            name = _checks.path(v)
            # a file name with '=' before any '/' would read as NAME=FILE
            return name if b"=" not in name.split(b"/")[0] else b"./" + name
        if all(hasattr(v, k) for k in ("onset", "duration", "description")):
            v = list(zip(v.onset, v.duration, v.description))
        lines = ["onset\tduration\tdescription"]
        for item in v:
            try:
                onset, duration, description = item
                onset, duration = float(onset), float(duration)
            except (TypeError, ValueError):
                raise TypeError("annotations must be a file name, an Annotations object or "
                                "(onset, duration, description) triples, or a list or dict "
                                "of those") from None
            text = " ".join(str(description).split())
            lines.append("%r\t%r\t%s" % (onset, duration, text))
        fd, temporary = tempfile.mkstemp(prefix="alglibrary-", suffix=".tsv")
        self.temporaries.append(temporary)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return os.fsencode(temporary)

    def __exit__(self, *exc):
        for temporary in self.temporaries:
            os.unlink(temporary)


def _is_scoring(item):
    """Whether an item of a list is one scorer's annotations (a file or an Annotations
    object), not an (onset, duration, description) triple."""
    return isinstance(item, (str, bytes, os.PathLike)) or all(
        hasattr(item, k) for k in ("onset", "duration", "description"))


#: The per-window columns of the C table, each with its field and numpy type.
_TABLE_FIELDS = ((("time_s",), "time_s", np.float64), (("sqd", 0), "sqd_fp7", np.intc),
                 (("sqd", 1), "sqd_fp8", np.intc), (("is_valid",), "isValid", np.intc)) + tuple(
    (("index", k), name, np.float64) for k, name in enumerate(INDEX_COLUMNS)) + tuple(
    (("energy", k), name, np.float64) for k, name in enumerate(ENERGY_COLUMNS))


def _column_bytes(ffi, table):
    """The per-window table's C columns as bytes (copies: the C ones are freed)."""
    out = {}
    for field, name, dtype in _TABLE_FIELDS:
        pointer = getattr(table, field[0])
        if len(field) > 1:
            pointer = pointer[field[1]]
        out[name] = ffi.buffer(pointer, np.dtype(dtype).itemsize * table.rows)[:]
    return out


def _windows(columns):
    """The per-window DataFrame of the columns' bytes."""
    import pandas as pd

    frame = {name: np.frombuffer(columns[name], dtype=dtype).astype(
        np.int64 if dtype is np.intc else np.float64) for _, name, dtype in _TABLE_FIELDS}
    return pd.DataFrame(frame, columns=WINDOW_COLUMNS)


def _raw(call):
    """Runs `call(ffi, lib, result, table)` under the lock and returns what it made as plain
    Python values (picklable, so that a worker process can hand them on): the status, the
    texts of the result, and the per-window columns as bytes.

    Each libalgreplay call puts the library's state back as a new process has
    it, so the replay does not depend on earlier calls."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    result = ffi.new("algreplay_result *")
    table = ffi.new("algreplay_table *")
    with _native.lock:
        status = call(ffi, lib, result, table)
        try:
            raw = {"status": status}
            for field in ("json", "summary", "error"):
                pointer = getattr(result, field)
                raw[field] = ffi.string(pointer).decode("utf-8", "replace") if pointer else None
            raw["columns"] = _column_bytes(ffi, table) if status == 0 else None
        finally:
            lib.algreplay_free(result)
            lib.algreplay_free_table(table)
    return raw


def report_of(raw, options=None):
    """The Report of a replay's plain values (see _raw), made with analyse_file's `options`
    (for its page); ReplayError where the input was refused, RuntimeError where the replay
    failed."""
    if raw["status"] == 2:
        raise ReplayError(raw["error"] or "the input was refused")
    if raw["status"] != 0:
        raise RuntimeError("the replay failed: " + (raw["error"] or "internal failure"))
    columns = raw["columns"]
    report = Report(parse_summary(raw["json"]), lambda: _windows(columns), raw["summary"])
    report._page = (raw["json"], _page_options(**(options or {})))
    return report


def _page_options(annotations=None, format=None, **options):
    """The keywords of _Options and the annotations of analyse_file's or analyse's options."""
    return dict(options, fmt=format), annotations


def write_page(report, page, name=None):
    """Writes the page of `report` to `page` with libalgreplay's writer, as alg-replay
    --html (with `name`, a study's: titled by its output name)."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    json_text, (options, annotations) = report._page
    opt = _Options(**options)
    table = ffi.new("algreplay_table *")
    table.rows = len(report.windows)
    keep = []
    for field, name_, dtype in _TABLE_FIELDS:
        column = np.ascontiguousarray(report.windows[name_].to_numpy(), dtype=dtype)
        keep.append(column)
        pointer = ffi.from_buffer("int[]" if dtype is np.intc else "double[]", column)
        if len(field) > 1:
            getattr(table, field[0])[field[1]] = pointer
        else:
            setattr(table, field[0], pointer)
    result = ffi.new("algreplay_result *")
    with _Annotations(annotations) as scored:
        status = lib.algreplay_write_page(
            os.fsencode(page), os.fsencode(report._summary.get("file", "")),
            ffi.NULL if name is None else os.fsencode(name), json_text.encode("utf-8"),
            report.text.encode("utf-8"), table, opt.with_annotations(scored), result)
    _raise_for(ffi, lib, status, result)


def write_study_index(folder, rows):
    """Writes FOLDER/index.html, the index page of a study whose study.csv rows are `rows`."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    result = ffi.new("algreplay_result *")
    text = "".join(row + "\n" for row in rows).encode("utf-8", "surrogateescape")
    status = lib.algreplay_write_study_index(os.fsencode(folder), text, result)
    _raise_for(ffi, lib, status, result)


def _raise_for(ffi, lib, status, result):
    """OSError or RuntimeError with libalgreplay's message where the status is not 0."""
    error = ffi.string(result.error).decode("utf-8", "replace") if result.error else ""
    lib.algreplay_free(result)
    if status == 2:
        raise OSError(error)
    if status != 0:
        raise RuntimeError("the page was not written: " + (error or "internal failure"))


def _run(call):
    """The Report of `call(ffi, lib, result, table)` (see _raw)."""
    return report_of(_raw(call))


def analyse(fp7, fp8, rate=250.0, device=None, channels=None, fill_gaps=0, annotations=None,
            spindle_label=None, match_iou=None, epoch_s=None, stage_codes=None,
            search_from_baseline=False, score_span=None):
    """Replays two channels of microvolts sampled at `rate` Hz.

    The samples are resampled to 250 Hz as a file would be, fed through one
    device slot bound to `device` (default "alg-replay"; a name starting with
    Tarn-EEGM selects the EEG-M signal-quality rules), and reported as
    alg-replay reports a file. `channels` are the labels to report (default
    the frontal pair). Non-finite samples are refused unless `fill_gaps` is a
    positive number of samples: runs up to that length are then filled by
    interpolation, as the tool's gap filling does. `annotations`, `spindle_label`,
    `match_iou`, `epoch_s`, `stage_codes`, `search_from_baseline` and `score_span`
    as for ``analyse_file``.
    """
    opt = _Options(device, channels, rate, fill_gaps=fill_gaps, spindle_label=spindle_label,
                   match_iou=match_iou, epoch_s=epoch_s, stage_codes=stage_codes,
                   search_from_baseline=search_from_baseline, score_span=score_span)
    a, b = _checks.pair(fp7, fp8, opt.c.fill_gaps)

    with _Annotations(annotations) as scored:
        def call(ffi, lib, result, table):
            return lib.algreplay_analyse_samples_table(ffi.from_buffer("double[]", a),
                                                       ffi.from_buffer("double[]", b), a.size,
                                                       opt.c.rate, opt.with_annotations(scored),
                                                       result, table)

        report = _run(call)
        report._page = (report._page[0], (dict(
            device=device, channels=channels, rate=rate, fill_gaps=fill_gaps,
            spindle_label=spindle_label, match_iou=match_iou, epoch_s=epoch_s,
            stage_codes=stage_codes, search_from_baseline=search_from_baseline), annotations))
        return report


def analyse_file(path, device=None, channels=None, rate=0.0, layout=None, format=None,
                 fill_gaps=0, stream=None, annotations=None, spindle_label=None, match_iou=None,
                 epoch_s=None, stage_codes=None, search_from_baseline=False, score_span=None):
    """Replays a frame log, CSV, EDF/EDF+/BDF or XDF file as alg-replay does.

    Options as the tool's: `channels` two labels or column names (default the
    first frontal pair present), `rate` of CSV samples (0: from the file's
    time column, else 250), `layout` of frame logs ("main" or "rv7345"),
    `format` ("frames", "csv", "edf", "xdf"; default recognised), `fill_gaps`,
    `stream` (the XDF stream's name; default the first EEG stream of two
    channels or more). `annotations`: expert scoring, as the tool's
    --annotations file (EDF+ annotations, CSV/TSV of onset, duration,
    description, or a spindle list), or an MNE Annotations object or
    (onset, duration, description) triples in seconds from the first sample;
    ``report.agreement`` then holds the agreement of the detector's spindles and
    sleep point with it, and ``report.matches`` every event matched. Several
    scorers: a list of those (named scorer1, scorer2, ... by position) or a dict
    of names to them, as the tool's repeated ``--annotations NAME=FILE``; the first
    is ``report.agreement``, all are ``report.agreements``, each pair of scorers is
    compared in ``report.scorer_pairs``. `spindle_label` and `match_iou` as the
    tool's; `score_span` as its --score-span: "START:END" in seconds, either side
    may be empty, the spindles that start in [START, END) scored.

    Hypnograms: `epoch_s` the epoch length in seconds (default: the largest
    common divisor of the stage rows' lengths; needed for a file of one stage
    per line); `stage_codes` what bare stage numbers stand for, as
    "5=W,4=R,3=N1,2=N2,1=N3,0=N3" (bare numbers are refused without it).
    ``report.agreement`` then also has "epoch_s", "spindle_scoring" (False for
    a file without spindles: no precision or recall) and "stages" (time, time
    searched, spindles and spindles per minute in W, N1, N2, N3, R and N2+N3).
    ``report.spindles`` lists each detection with its duration, peak-to-peak
    amplitude and RMS (µV) and frequency (Hz: sign changes of the detector's own
    11-15 Hz signal over the spindle, halved, per second).

    `search_from_baseline` (research, not the app's behaviour): spindles are
    looked for from the first block at which the detector's spindle threshold
    comes from this recording (about 2 minutes in) instead of from its first
    spectral test.
    """
    return _replay_file(False, path, device, channels, rate, layout, format, fill_gaps, stream,
                        annotations, spindle_label, match_iou, epoch_s, stage_codes,
                        search_from_baseline, score_span)


def analyse_file_study(path, **options):
    """The plain values of ``analyse_file(path, **options)``'s replay (for report_of), with
    the recording's cells of study.csv from its "format" column on under "cells" (bytes, as
    libalgreplay makes them; None where the replay did not succeed)."""
    return _replay_file(True, path, **options)


def file_options(device=None, channels=None, rate=0.0, layout=None, format=None, fill_gaps=0,
                 stream=None, annotations=None, spindle_label=None, match_iou=None,
                 epoch_s=None, stage_codes=None, search_from_baseline=False, score_span=None):
    """Checks the options of analyse_file as it does (TypeError or ValueError), without a
    replay."""
    _Options(device, channels, rate, layout, format, fill_gaps, stream, spindle_label, match_iou,
             epoch_s, stage_codes, search_from_baseline, score_span)


def _replay_file(study, path, device=None, channels=None, rate=0.0, layout=None, format=None,
                 fill_gaps=0, stream=None, annotations=None, spindle_label=None,
                 match_iou=None, epoch_s=None, stage_codes=None, search_from_baseline=False,
                 score_span=None):
    name = _checks.path(path)
    opt = _Options(device, channels, rate, layout, format, fill_gaps, stream, spindle_label,
                   match_iou, epoch_s, stage_codes, search_from_baseline, score_span)

    cells = [None]
    with _Annotations(annotations) as scored:
        def call(ffi, lib, result, table):
            c_opt = opt.with_annotations(scored)
            if not study:
                return lib.algreplay_analyse_file_table(name, c_opt, result, table)
            out = ffi.new("char **")
            status = lib.algreplay_analyse_file_study(name, c_opt, result, table, out)
            if out[0] != ffi.NULL:
                cells[0] = ffi.string(out[0])
                lib.algreplay_free_text(out[0])
            return status

        if not study:
            return report_of(_raw(call), dict(
                device=device, channels=channels, rate=rate, layout=layout, format=format,
                fill_gaps=fill_gaps, stream=stream, annotations=annotations,
                spindle_label=spindle_label, match_iou=match_iou, epoch_s=epoch_s,
                stage_codes=stage_codes, search_from_baseline=search_from_baseline))
        return dict(_raw(call), cells=cells[0])
