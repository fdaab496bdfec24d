"""The report of one replay: per-window table, summary dict, chart."""

import json

import numpy as np

#: Columns of the per-window table that hold integers; all others are floats.
INTEGER_COLUMNS = ("sqd_fp7", "sqd_fp8", "isValid")
INDEX_COLUMNS = ("mindfulness", "focus", "emotion", "stress", "fatigue", "relaxation")
RELATIVE_COLUMNS = ("alphaRelative", "betaRelative", "thetaRelative")
STEP_SECONDS = 125 / 250.0  # from one window to the next
EVENT_COLUMNS = ("kind", "start_s", "end_s", "detail")
#: The colours of alg-replay's chart (red, green, blue from 0 to 1), by column, so that both
#: charts read alike.
COLOURS = {"mindfulness": (0.17, 0.63, 0.17), "focus": (0.12, 0.47, 0.71),
           "emotion": (0.58, 0.40, 0.74), "stress": (0.84, 0.15, 0.16),
           "fatigue": (0.55, 0.34, 0.29), "relaxation": (0.09, 0.75, 0.81),
           "alphaRelative": (0.12, 0.47, 0.71), "betaRelative": (1.00, 0.50, 0.05),
           "thetaRelative": (0.58, 0.40, 0.74)}


def parse_windows(csv_text):
    """The per-window CSV as a DataFrame. Every number is read back with
    Python's float(), which is correctly rounded, so the values keep every bit
    of the shortest round-trip decimals they were written as."""
    import pandas as pd

    lines = [line for line in csv_text.splitlines() if line.strip()]
    if not lines:
        raise ValueError("the replay returned no per-window table")
    names = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:]]
    for number, row in enumerate(rows, 2):
        if len(row) != len(names):
            raise ValueError("per-window table line %d has %d fields, not %d"
                             % (number, len(row), len(names)))
    columns = {}
    for k, name in enumerate(names):
        if name in INTEGER_COLUMNS:
            columns[name] = np.array([int(r[k]) for r in rows], dtype=np.int64)
        else:
            columns[name] = np.array([float(r[k]) for r in rows], dtype=np.float64)
    return pd.DataFrame(columns, columns=names)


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
    --json "agreement" object as a dict: counts, precision, recall, F1, sleep
    onset and persistent sleep); else None.
    """

    def __init__(self, json_text, csv_text, summary_text):
        self.json = json_text
        self.csv = csv_text
        self.text = summary_text or ""
        self.summary = parse_summary(json_text)
        self.windows = parse_windows(csv_text)
        self.agreement = self.summary.get("agreement")

    @property
    def events(self):
        import pandas as pd

        rows = self.summary.get("events", [])
        return pd.DataFrame({k: [e[k] for e in rows] for k in EVENT_COLUMNS},
                            columns=list(EVENT_COLUMNS))

    def __repr__(self):
        return "<alglibrary.Report %s: %d windows>" % (self.summary.get("file", "?"),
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


def _base_name(path):
    return path.rsplit("/", 1)[-1]
