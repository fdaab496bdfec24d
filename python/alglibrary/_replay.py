"""Replays through libalgreplay: one file, or two channels in memory."""

import numpy as np

from . import _checks, _native
from ._report import ENERGY_COLUMNS, INDEX_COLUMNS, WINDOW_COLUMNS, Report, parse_summary


class ReplayError(ValueError):
    """The replay refused the input (the message says why)."""


def _options(ffi, keep, device, channels, rate, layout, fmt, fill_gaps):
    """An algreplay_options; `keep` holds the C strings while it is used."""
    opt = ffi.new("algreplay_options *")

    def c_string(value):
        if value is None:
            return ffi.NULL
        s = ffi.new("char[]", value)
        keep.append(s)
        return s

    opt.device = c_string(device)
    if channels is not None:
        opt.channels[0] = c_string(channels[0])
        opt.channels[1] = c_string(channels[1])
    opt.rate = rate
    opt.layout = c_string(layout)
    opt.format = c_string(fmt)
    opt.fill_gaps = fill_gaps
    return opt


def _columns(ffi, table):
    """The per-window table's C columns as a DataFrame (copies: the C ones are freed)."""
    import pandas as pd

    n = table.rows

    def floats(pointer):
        return np.frombuffer(ffi.buffer(pointer, 8 * n), dtype=np.float64).copy()

    def ints(pointer):
        return np.frombuffer(ffi.buffer(pointer, ffi.sizeof("int") * n),
                             dtype=np.intc).astype(np.int64)

    columns = {"time_s": floats(table.time_s), "sqd_fp7": ints(table.sqd[0]),
               "sqd_fp8": ints(table.sqd[1]), "isValid": ints(table.is_valid)}
    for k, name in enumerate(INDEX_COLUMNS):
        columns[name] = floats(table.index[k])
    for k, name in enumerate(ENERGY_COLUMNS):
        columns[name] = floats(table.energy[k])
    return pd.DataFrame(columns, columns=WINDOW_COLUMNS)


def _run(call):
    """Runs `call(ffi, lib, result, table)` under the lock and makes the Report of the
    summary's JSON and the per-window columns.

    Each libalgreplay call puts the library's state back as a new process has
    it, so the replay does not depend on earlier calls."""
    ffi, lib, _, _ = _native.get(_native.ALGREPLAY)
    result = ffi.new("algreplay_result *")
    table = ffi.new("algreplay_table *")
    with _native.lock:
        status = call(ffi, lib, result, table)
        try:
            texts = {}
            for field in ("json", "summary", "error"):
                pointer = getattr(result, field)
                texts[field] = ffi.string(pointer).decode("utf-8", "replace") if pointer else None
            windows = _columns(ffi, table) if status == 0 else None
        finally:
            lib.algreplay_free(result)
            lib.algreplay_free_table(table)
    if status == 2:
        raise ReplayError(texts["error"] or "the input was refused")
    if status != 0:
        raise RuntimeError("the replay failed: " + (texts["error"] or "internal failure"))
    return Report(parse_summary(texts["json"]), windows, texts["summary"])


def analyse(fp7, fp8, rate=250.0, device=None, channels=None, fill_gaps=0):
    """Replays two channels of microvolts sampled at `rate` Hz.

    The samples are resampled to 250 Hz as a file would be, fed through one
    device slot bound to `device` (default "alg-replay"; a name starting with
    Tarn-EEGM selects the EEG-M signal-quality rules), and reported as
    alg-replay reports a file. `channels` are the labels to report (default
    the frontal pair). Non-finite samples are refused unless `fill_gaps` is a
    positive number of samples: runs up to that length are then filled by
    interpolation, as the tool's gap filling does.
    """
    gaps = _checks.fill_gaps(fill_gaps)
    a, b = _checks.pair(fp7, fp8, gaps)
    hz = _checks.rate(rate)
    name = _checks.text("device", device)
    labels = _checks.channels(channels)

    def call(ffi, lib, result, table):
        keep = []
        opt = _options(ffi, keep, name, labels, hz, None, None, gaps)
        return lib.algreplay_analyse_samples_table(ffi.from_buffer("double[]", a),
                                                   ffi.from_buffer("double[]", b), a.size, hz,
                                                   opt, result, table)

    return _run(call)


def analyse_file(path, device=None, channels=None, rate=0.0, layout=None, format=None,
                 fill_gaps=0):
    """Replays a frame log, CSV or EDF/EDF+/BDF file as alg-replay does.

    Options as the tool's: `channels` two labels or column names (default the
    first frontal pair present), `rate` of CSV samples (0: from the file's
    time column, else 250), `layout` of frame logs ("main" or "rv7345"),
    `format` ("frames", "csv", "edf"; default recognised), `fill_gaps`.
    """
    name = _checks.path(path)
    opts = (_checks.text("device", device), _checks.channels(channels),
            _checks.rate(rate, allow_zero=True), _checks.text("layout", layout, _checks.LAYOUTS),
            _checks.text("format", format, _checks.FORMATS), _checks.fill_gaps(fill_gaps))

    def call(ffi, lib, result, table):
        keep = []
        return lib.algreplay_analyse_file_table(name, _options(ffi, keep, *opts), result, table)

    return _run(call)
