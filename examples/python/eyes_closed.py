"""Relative alpha power of the two bundled runs, eyes open and eyes closed,
side by side in one PNG.

    ALGLIBRARY_LIBDIR=build PYTHONPATH=python python3 examples/python/eyes_closed.py [OUT.png]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import alglibrary  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")
RUNS = [("eyes open", "S001R01.edf"), ("eyes closed", "S001R02_repaired.edf")]


def main(out):
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5), sharey=True)
    for ax, (title, name) in zip(axes, RUNS):
        report = alglibrary.analyse_file(os.path.join(DATA, name))
        w = report.windows
        good = w["isValid"] == 1
        mean = report.summary["report"]["relative_good_windows"]["alpha"]
        # Bad-signal windows report the last good band powers: leave them out as gaps.
        ax.plot(w["time_s"], w["alphaRelative"].where(good), "o-", ms=3, lw=1.2,
                color="tab:blue", label="windows with good signal")
        ax.axhline(mean, color="tab:red", ls="--", lw=1.5, label="mean %.1f %%" % mean)
        ax.set_title("%s (%s)" % (title, name))
        ax.set_xlabel("time (s)")
        ax.legend(loc="upper left")
    axes[0].set_ylabel("relative alpha power, 8-13 Hz (%)")
    fig.suptitle("Closing the eyes raises the relative alpha power on the forehead")
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    print(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "eyes_closed.png")
