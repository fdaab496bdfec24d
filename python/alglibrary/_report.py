"""The report of one replay: per-window table, summary dict, chart."""

import decimal
import json
import math

import numpy as np

#: Columns of the per-window table that hold integers; all others are floats.
INTEGER_COLUMNS = ("sqd_fp7", "sqd_fp8", "isValid")
INDEX_COLUMNS = ("mindfulness", "focus", "emotion", "stress", "fatigue", "relaxation")
ENERGY_COLUMNS = ("alphaRelative", "betaRelative", "thetaRelative", "deltaRelative",
                  "gammaRelative", "alphaAbsolute", "betaAbsolute", "thetaAbsolute",
                  "deltaAbsolute", "gammaAbsolute")
RELATIVE_COLUMNS = ENERGY_COLUMNS[:3]
#: The per-window table's columns, as the tool's --csv names them.
WINDOW_COLUMNS = ("time_s", "sqd_fp7", "sqd_fp8", "isValid") + INDEX_COLUMNS + ENERGY_COLUMNS
STEP_SECONDS = 125 / 250.0  # from one window to the next
EVENT_COLUMNS = ("kind", "start_s", "end_s", "detail")
#: The columns of the matched events, as the tool's --matches names them.
MATCH_COLUMNS = ("scorer", "source", "index", "start_s", "end_s", "status", "partner", "iou",
                 "onset_error_s", "offset_error_s", "stage")
#: The colours of alg-replay's chart (red, green, blue from 0 to 1), by column, so that both
#: charts read alike.
COLOURS = {"mindfulness": (0.17, 0.63, 0.17), "focus": (0.12, 0.47, 0.71),
           "emotion": (0.58, 0.40, 0.74), "stress": (0.84, 0.15, 0.16),
           "fatigue": (0.55, 0.34, 0.29), "relaxation": (0.09, 0.75, 0.81),
           "alphaRelative": (0.12, 0.47, 0.71), "betaRelative": (1.00, 0.50, 0.05),
           "thetaRelative": (0.58, 0.40, 0.74)}


def parse_summary(json_text):
    """The recording's object of the --json document (a document of several
    recordings has one here; the device is added from the document)."""
    doc = json.loads(json_text)
    if isinstance(doc, dict) and "recordings" in doc:
        if len(doc["recordings"]) != 1:
            raise ValueError("expected the report of one recording, got %d"
                             % len(doc["recordings"]))
        summary = dict(doc["recordings"][0])
        if "device" in doc:
            summary.setdefault("device", doc["device"])
        return summary
    return doc


class Report:
    """What alg-replay reports for one recording.

    ``windows``: one row per evaluated window (the --csv columns; ``time_s``
    in seconds from the start to the end of the window's block).
    ``summary``: the --json content for the recording, as a dict (input,
    windows, and the report items; "too short" where a curve is too short,
    None for a number that is not finite).
    ``text``: the printed summary table.
    ``events``: the sleep detector's events, one row each (the --events
    columns kind, start_s, end_s, detail): search_start, every accepted
    spindle, the sleep point.
    ``agreement``: with annotations, their agreement with the detector (the
    --json "agreement" object as a dict: counts, precision, recall, F1, the
    counts by any overlap, timing of the matched pairs, F1 by IoU threshold, the
    recall over the scored span, sleep onset and persistent sleep; with stages
    the epoch length and the time, spindles and density in each stage); else
    None. With several scorers it is the first one's; ``agreements`` lists every
    scorer's (empty without annotations) and ``scorer_pairs`` each pair of
    scorers against each other, the first-named the reference.
    ``spindles``: each accepted spindle's properties (the --json "spindles"
    list of dicts: start_s, end_s, duration_s, peak_to_peak_uv, rms_uv,
    frequency_hz, measured on the detector's own 11-15 Hz signal).
    ``matches``: with annotations, one row per detection per scorer and per
    annotated spindle (the --matches columns: scorer; source, "detected" or the
    scorer; index from 1; start_s, end_s; status TP, FP, FN or outside the
    evaluation span; the partner's index, the IoU, the onset and offset errors,
    detected minus annotated in seconds; the stage at the midpoint, W, N1, N2,
    N3 or R, where the scorer's file has stages; for a detection its
    duration_s, peak_to_peak_uv, rms_uv and frequency_hz, else empty).
    """

    def __init__(self, summary, windows, text):
        # `summary` may leave its "windows" list empty: it is made from the table when asked.
        # `windows` may be a function that makes the table: it is then made when first read,
        # so that a study hands on its reports as fast as its workers make them.
        self._summary = summary
        self._windows = windows
        self.text = text or ""
        self.agreement = summary.get("agreement")
        self.spindles = summary.get("spindles", [])
        self.agreements = ([self.agreement] if self.agreement else []) + list(
            summary.get("other_scorers", []))
        self.scorer_pairs = list(summary.get("scorer_pairs", []))
        self._page = None  # the JSON text and the options of the replay, for to_html

    def to_html(self, path):
        """Writes the page ``alg-replay --html`` writes for this replay to `path`, with the
        tool's own writer in libalgreplay (an annotation file is read again; annotations
        given as objects go to a new temporary file, whose name the page's options show)."""
        from . import _replay

        if self._page is None:
            raise ValueError("this report was not made by analyse or analyse_file")
        _replay.write_page(self, path)

    @property
    def windows(self):
        if callable(self._windows):
            self._windows = self._windows()
        return self._windows

    @property
    def summary(self):
        if not self._summary.get("windows") and len(self.windows):
            self._summary["windows"] = _window_objects(self.windows)
        return self._summary

    def __eq__(self, other):
        """Equal summaries, tables (to the bit) and texts."""
        if not isinstance(other, Report):
            return NotImplemented
        return (self.text == other.text and _same_bits(self.windows, other.windows)
                and _same_json(self.summary, other.summary))

    __hash__ = None

    @property
    def events(self):
        import pandas as pd

        rows = self._summary.get("events", [])
        return pd.DataFrame({k: [e[k] for e in rows] for k in EVENT_COLUMNS},
                            columns=list(EVENT_COLUMNS))

    @property
    def matches(self):
        import pandas as pd

        rows = self._summary.get("matches", [])
        frame = pd.DataFrame({k: [m[k] for m in rows] for k in MATCH_COLUMNS},
                             columns=list(MATCH_COLUMNS))
        frame["partner"] = frame["partner"].astype("Int64")
        for name in ("iou", "onset_error_s", "offset_error_s"):
            frame[name] = frame[name].astype("float64")
        return frame

    def __repr__(self):
        return "<alglibrary.Report %s: %d windows>" % (self._summary.get("file", "?"),
                                                       len(self.windows))

    def __str__(self):
        return self.text

    def plot(self, path=None, figsize=(12, 8)):
        """Draws the replay tool's chart with matplotlib: the indices over time
        with bad-signal windows shaded, the relative alpha, beta and theta
        powers, and the sleep point. Saves it to `path` when given; returns
        the figure."""
        try:
            import matplotlib.pyplot as plt
        except ImportError:
            raise ImportError("Report.plot needs matplotlib (Debian: python3-matplotlib)") from None
        w = self.windows
        report = self.summary.get("report", {})
        samples = self.summary.get("samples", 0)
        t_max = max(1.0, samples / 250.0)
        fig, (top, bottom) = plt.subplots(2, 1, figsize=figsize, sharex=True,
                                          gridspec_kw={"height_ratios": [3, 2]})
        fig.suptitle("%s  (%s %s, %.1f s, %d windows, %d with good signal)" % (
            _base_name(self.summary.get("file", "")), self.summary.get("format", ""),
            "/".join(self.summary.get("channels", [])), samples / 250.0,
            report.get("windows", len(w)), report.get("valid", 0)))
        for ax in (top, bottom):
            for k, t in enumerate(w["time_s"][w["isValid"] == 0]):
                ax.axvspan(max(0.0, t - STEP_SECONDS), t, color="0.5", alpha=0.25, lw=0,
                           label=None if k else "bad signal")
            sleep = report.get("sleep_time_s")
            if sleep is not None and sleep <= t_max:
                ax.axvline(sleep, color=(0.8, 0, 0.6), ls="--", lw=2, label="sleep")
        for name in INDEX_COLUMNS:
            top.plot(w["time_s"], w[name].clip(-5, 5), lw=1.5, label=name, color=COLOURS[name])
        top.set_title("indices", loc="left")
        top.legend(loc="upper left", bbox_to_anchor=(1.01, 1))
        for name in RELATIVE_COLUMNS:
            bottom.plot(w["time_s"], w[name], lw=1.5, label=name.replace("Relative", ""),
                        color=COLOURS[name])
        bottom.set_title("relative power (%)", loc="left")
        bottom.set_xlabel("time (s)")
        bottom.set_xlim(0, t_max)
        bottom.legend(loc="upper left", bbox_to_anchor=(1.01, 1))
        fig.tight_layout()
        if path is not None:
            fig.savefig(path)
        return fig


def _as_json(v):
    """A double as json.loads reads it back from the --json document: None when
    not finite (written as null); an int when its shortest form (as the tool
    writes it, the shorter of fixed and exponent notation, fixed on a tie) has
    no point and no exponent, which is when it is integral and the fixed form
    is not longer."""
    if not math.isfinite(v):
        return None
    if not v.is_integer():
        return v
    if v == 0:
        return 0
    t = decimal.Decimal(repr(abs(v))).normalize().as_tuple()
    digits = len(t.digits)
    lead = digits - 1 + t.exponent  # the exponent of the leading digit
    exponent_form = digits + (digits > 1) + 2 + max(2, len(str(lead)))
    return int(v) if lead + 1 <= exponent_form else v


def _window_objects(frame):
    """The per-window objects of the --json document, from the table."""
    names = ("time_s",) + INDEX_COLUMNS + ENERGY_COLUMNS
    values = [[_as_json(v) for v in frame[c].tolist()] for c in names]
    sqd = [frame[c].tolist() for c in ("sqd_fp7", "sqd_fp8", "isValid")]
    keys = ("time",) + INDEX_COLUMNS + ENERGY_COLUMNS
    out = []
    for i, (a, b, valid) in enumerate(zip(*sqd)):
        w = {"time": values[0][i], "sqd": [a, b], "isValid": valid}
        for key, column in zip(keys[1:], values[1:]):
            w[key] = column[i]
        out.append(w)
    return out


def _same_bits(a, b):
    if list(a.columns) != list(b.columns) or len(a) != len(b):
        return False
    return all(np.array_equal(a[c].to_numpy().view(np.uint64) if a[c].dtype == np.float64
                              else a[c].to_numpy(),
                              b[c].to_numpy().view(np.uint64) if b[c].dtype == np.float64
                              else b[c].to_numpy()) for c in a.columns)


def _same_json(a, b):
    return json.dumps(a, sort_keys=True, allow_nan=True) == json.dumps(b, sort_keys=True,
                                                                       allow_nan=True)


def _base_name(path):
    return path.rsplit("/", 1)[-1]
