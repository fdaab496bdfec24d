"""The MNE adapter: a Raw recording replayed as alg-replay replays its file."""

import os
import re

import numpy as np

from . import _checks
from ._replay import analyse

#: Channel pairs tried in this order when no channels are named (as alg-replay).
DEFAULT_PAIRS = (("FP7", "FP8"), ("Fp1", "Fp2"), ("AF7", "AF8"), ("F7", "F8"))

#: Microvolts per physical unit of an EDF signal, as the replay tool's EDF
#: reader takes them (a blank unit is taken as microvolts).
_MICROVOLTS_PER_UNIT = {"": 1.0, "uV": 1.0, "\u00b5V": 1.0, "\u03bcV": 1.0, "UV": 1.0,
                        "mV": 1e3, "V": 1e6, "nV": 1e-3}


def find_label(labels, wanted):
    """Index of the label matching `wanted` (case-insensitive, surrounding
    spaces ignored; failing that, trailing dots of the label ignored), or -1."""
    w = wanted.strip().lower()
    for i, label in enumerate(labels):
        if label.strip().lower() == w:
            return i
    for i, label in enumerate(labels):
        if label.strip().rstrip(".").lower() == w:
            return i
    return -1


def choose_channels(labels, channels):
    """Indices of the two channels: the named ones, else the first default pair present."""
    if channels is not None:
        chosen = [find_label(labels, name) for name in channels]
        for name, index in zip(channels, chosen):
            if index < 0:
                raise ValueError("channels: the recording has no channel labelled %r" % name)
        return chosen
    for pair in DEFAULT_PAIRS:
        chosen = [find_label(labels, name) for name in pair]
        if min(chosen) >= 0:
            return chosen
    raise ValueError("the recording has no frontal channel pair (FP7/FP8, Fp1/Fp2, AF7/AF8, "
                     "F7/F8); name two with channels=(A, B)")


def _edf_microvolts(raw, index, volts):
    """The channel in microvolts exactly as the replay's EDF reader computes
    them, when `raw` holds the unchanged values MNE read from one EDF/BDF
    file; else None.

    MNE computes volts as (digital * cal + offset) * gain with
    cal = (physical max - physical min) / (digital max - digital min); the
    replay's reader takes EDFlib's physical value cal * (physical max / cal -
    digital max + digital) times its microvolts per unit. Volts times 1e6
    differs from that in the last bits, so the digital values are recovered
    (and checked to give MNE's volts back exactly) and scaled the reader's way.
    """
    extras = getattr(raw, "_raw_extras", None)
    units = getattr(raw, "_orig_units", None) or {}
    if not extras or len(extras) != 1 or not isinstance(extras[0], dict):
        return None
    extra = extras[0]
    needed = ("cal", "offsets", "units", "physical_max", "digital_max")
    if any(k not in extra for k in needed):
        return None
    # The file's channel of this one (MNE keeps the mapping when channels are picked).
    picks = getattr(raw, "_read_picks", None)
    if picks is not None and len(picks) == 1 and len(picks[0]) == len(raw.ch_names):
        signal = int(picks[0][index])
    elif len(extra["cal"]) == len(raw.ch_names):
        signal = index
    else:
        return None
    if not 0 <= signal < len(extra["cal"]):
        return None
    name = raw.ch_names[index]
    unit = units.get(name)
    if unit is None or unit.strip() not in _MICROVOLTS_PER_UNIT:
        return None
    cal, offset, gain, pmax, dmax = (float(extra[k][signal]) for k in needed)
    if not (cal != 0 and gain != 0 and np.isfinite([cal, offset, gain, pmax, dmax]).all()):
        return None
    digital = np.rint((volts / gain - offset) / cal)
    if not np.array_equal((digital * cal + offset) * gain, volts):
        return None  # not the values read from the file (filtered, edited, ...)
    physical = cal * ((pmax / cal - dmax) + digital)
    return physical * _MICROVOLTS_PER_UNIT[unit.strip()]


def microvolts(raw, index):
    """One channel of `raw` in microvolts: the EDF reader's exact values for
    an unchanged EDF/BDF recording, else MNE's volts times 1e6."""
    volts = np.asarray(raw.get_data(picks=[index])[0], dtype=np.float64)
    exact = _edf_microvolts(raw, index, volts)
    return exact if exact is not None else volts * 1e6


#: What libalgreplay reports as file and format of samples handed over in memory.
_IN_MEMORY = ("in-memory samples", "samples")


def source_file(raw):
    """(path, format) of the one EDF/BDF file MNE read `raw` from, the format
    named as the replay names it (EDF, EDF+, BDF, BDF+, from the file's
    header); None for a recording of another source or of several files."""
    names = [n for n in (getattr(raw, "filenames", None) or ()) if n]
    if len(names) != 1:
        return None
    path = os.fspath(names[0])
    try:
        with open(path, "rb") as f:
            head = f.read(256)
    except OSError:
        return None
    kinds = {b"0       ": "EDF", b"\xffBIOSEMI": "BDF"}
    if head[:8] not in kinds:
        return None
    plus = "+" if head[192:196] in (b"EDF+", b"BDF+") else ""
    return path, kinds[head[:8]] + plus


def _name_source(report, path, fmt):
    """The report of in-memory samples, naming their file and format instead
    (the summary dict and the summary table alike)."""
    report.summary["file"], report.summary["format"] = path, fmt
    lines = report.text.split("\n")
    for i, line in enumerate(lines):
        for label, old, new in (("file", _IN_MEMORY[0], os.path.basename(path)),
                                ("format", _IN_MEMORY[1], fmt)):
            if re.fullmatch(r"%s +%s" % (label, re.escape(old)), line):
                lines[i] = line[:len(line) - len(old)] + new
    report.text = "\n".join(lines)
    return report


#: How report.agreement names the annotations of an MNE recording.
RAW_ANNOTATIONS = "raw.annotations"


def from_mne(raw, channels=None, device=None, fill_gaps=0, spindle_label=None, match_iou=None,
             epoch_s=None, stage_codes=None, search_from_baseline=False):
    """Replays two channels of an MNE Raw recording as alg-replay replays a file.

    The channels are the named pair (labels matched as the tool matches them)
    or the first of the tool's default frontal pairs present. The volts MNE
    holds are converted to microvolts (for an unchanged EDF/BDF recording,
    exactly as the tool's EDF reader scales the file's values) and analysed at
    the recording's own rate through the tool's resampling, so the windows and
    the report equal those of ``analyse_file`` on the same file. The
    recording's annotations, when it has any, are the expert scoring the
    detector is compared with (``report.agreement``), as ``analyse_file``'s
    `annotations`; ``report.agreement["annotations"]`` names them
    "raw.annotations". `spindle_label`, `match_iou`, `epoch_s`, `stage_codes`
    and `search_from_baseline` as for ``analyse_file``.
    """
    for attribute in ("ch_names", "info", "get_data"):
        if not hasattr(raw, attribute):
            raise TypeError("raw must be an MNE Raw object (it has no %s)" % attribute)
    labels = _checks.channels(channels)
    names = list(raw.ch_names)
    chosen = choose_channels(names, None if labels is None else [b.decode() for b in labels])
    fp7, fp8 = (microvolts(raw, i) for i in chosen)
    report = analyse(fp7, fp8, rate=float(raw.info["sfreq"]), device=device,
                     channels=(names[chosen[0]].strip(), names[chosen[1]].strip()),
                     fill_gaps=fill_gaps, annotations=annotations_of(raw),
                     spindle_label=spindle_label, match_iou=match_iou, epoch_s=epoch_s,
                     stage_codes=stage_codes, search_from_baseline=search_from_baseline)
    if report.agreement is not None:  # not the temporary file they were passed in
        report.text = report.text.replace(report.agreement["annotations"], RAW_ANNOTATIONS)
        report.agreement["annotations"] = RAW_ANNOTATIONS
    source = source_file(raw)
    return _name_source(report, *source) if source else report


def annotations_of(raw):
    """The recording's annotations as (onset, duration, description) triples in
    seconds from its first sample (MNE counts onsets from the start of the
    acquisition, first_time before the first sample); None without any."""
    annotations = getattr(raw, "annotations", None)
    if annotations is None or len(annotations) == 0:
        return None
    first = float(getattr(raw, "first_time", 0.0))
    return [(float(a["onset"]) - first, float(a["duration"]), str(a["description"]))
            for a in annotations]
