"""The MNE adapter: channel picking, units, and equality with the file's replay."""

import os

import numpy as np
import pytest

from alglibrary._mne import choose_channels, microvolts
from conftest import DATA_DIR, RECORDINGS, assert_same, assert_windows_equal

mne = pytest.importorskip("mne")


@pytest.mark.parametrize("labels,channels,chosen", [
    (["Fp1.", "Fp2.", "FP7", "FP8"], None, [2, 3]),       # FP7/FP8 before Fp1/Fp2
    (["F7", "AF8", "F8", "AF7"], None, [3, 1]),          # AF7/AF8 before F7/F8
    (["fp1..", " FP2 ", "Cz"], None, [0, 1]),             # case, spaces, trailing dots
    (["Fp1.", "Fp1", "Fp2"], None, [1, 2]),              # an exact label before a dotted one
    (["Cz", "O1", "O2"], ("o2", "Cz"), [2, 0]),           # named, in the order given
])
def test_channel_choice(labels, channels, chosen):
    assert choose_channels(labels, channels) == chosen


@pytest.mark.parametrize("labels,channels,words", [
    (["Cz", "Fp1"], None, "no frontal channel pair"),
    (["Cz", "Fp1"], ("Fp1", "Fp2"), "no channel labelled 'Fp2'"),
])
def test_channel_choice_refused(labels, channels, words):
    with pytest.raises(ValueError, match=words):
        choose_channels(labels, channels)


def test_from_mne_refuses_other_objects():
    import alglibrary

    with pytest.raises(TypeError, match="raw must be an MNE Raw object"):
        alglibrary.from_mne(np.zeros((2, 1000)))


def without_annotations_source(text):
    """The summary table without its row naming where the annotations came from."""
    return "\n".join(line for line in text.split("\n") if not line.startswith("annotations "))


def assert_same_replay(file_report, mne_report):
    for key in ("windows", "report", "samples", "source_rate", "slot", "channels", "format",
                "events"):
        assert_same(file_report.summary[key], mne_report.summary[key], key)
    # The recording's annotations, as MNE read them and as the tool reads the file.
    scored = [r.summary["agreement"] and dict(r.summary["agreement"])
              for r in (file_report, mne_report)]
    for agreement in filter(None, scored):
        agreement.pop("annotations"), agreement.pop("format")
    assert_same(scored[0], scored[1], "agreement")
    # The same file named, and the same summary table line for line.
    assert os.path.samefile(file_report.summary["file"], mne_report.summary["file"])
    assert without_annotations_source(file_report.text) == without_annotations_source(
        mne_report.text)
    header = list(file_report.windows.columns)
    rows = [[repr(v) for v in row] for row in file_report.windows.itertuples(index=False)]
    assert_windows_equal(header, rows, mne_report.windows)


@pytest.mark.parametrize("name", RECORDINGS)
def test_from_mne_equals_analyse_file(alg, name):
    path = os.path.join(DATA_DIR, name)
    raw = mne.io.read_raw_edf(path, verbose="error")
    assert_same_replay(alg.analyse_file(path, annotations=path), alg.from_mne(raw))


def test_from_mne_after_picking_channels(alg):
    # Picked (and reordered) channels still map to the file's signals.
    path = os.path.join(DATA_DIR, RECORDINGS[0])
    raw = mne.io.read_raw_edf(path, verbose="error").pick(["Fc5.", "Fp2.", "Fp1."])
    assert_same_replay(alg.analyse_file(path, annotations=path),
                       alg.from_mne(raw, channels=("Fp1", "Fp2")))


def write_edf(path, signals, rate, seconds):
    """A plain EDF file; signals: (label, unit, pmin, pmax, dmin, dmax, digital samples)."""
    def field(value, width):
        return str(value).ljust(width)[:width].encode("ascii")

    ns = len(signals)
    head = (field("0", 8) + field("X", 80) + field("X", 80) + field("01.01.01", 8)
            + field("01.01.01", 8) + field(256 * (ns + 1), 8) + field("", 44)
            + field(seconds, 8) + field(1, 8) + field(ns, 4))
    for k, width in ((0, 16), (None, 80), (1, 8), (2, 8), (3, 8), (4, 8), (5, 8), (None, 80)):
        head += b"".join(field("" if k is None else s[k], width) for s in signals)
    head += b"".join(field(rate, 8) for _ in signals) + b"".join(field("", 32) for _ in signals)
    records = [np.concatenate([s[6][r * rate:(r + 1) * rate] for s in signals])
               for r in range(seconds)]
    path.write_bytes(head + np.concatenate(records).astype("<i2").tobytes())


@pytest.fixture(scope="module")
def scaled_edf(tmp_path_factory):
    """30 s at 200 Hz with scalings where MNE's volts times 1e6 miss the
    reader's microvolts in the last bits: 0.1 uV per step, and about 0.49 uV
    per step given in mV. Returns the path and, per channel, (pmin, pmax,
    dmin, dmax, microvolts per unit, digital samples)."""
    rate, seconds = 200, 30
    t = np.arange(rate * seconds) / rate
    rng = np.random.default_rng(5)
    d1 = np.round(300 * np.sin(2 * np.pi * 10 * t) + rng.normal(0, 60, t.size))
    d2 = np.round(40 * np.sin(2 * np.pi * 7 * t) + rng.normal(0, 12, t.size))
    path = tmp_path_factory.mktemp("edf") / "scaled.edf"
    write_edf(path, [("Fp1", "uV", "-3276.8", "3276.7", -32768, 32767, d1),
                     ("Fp2", "mV", "-1.0003", "0.9991", -2048, 2047, d2)], rate, seconds)
    return str(path), [(-3276.8, 3276.7, -32768.0, 32767.0, 1.0, d1),
                       (-1.0003, 0.9991, -2048.0, 2047.0, 1e3, d2)]


def test_microvolts_as_the_edf_reader_scales(scaled_edf):
    path, channels = scaled_edf
    raw = mne.io.read_raw_edf(path, verbose="error")
    for index, (pmin, pmax, dmin, dmax, per_unit, d) in enumerate(channels):
        # EDFlib's physical value: units per bit (pmax - pmin) / (dmax - dmin)
        # times (offset + digital), offset = pmax / units per bit - dmax.
        step = (pmax - pmin) / (dmax - dmin)
        expected = step * ((pmax / step - dmax) + d) * per_unit
        assert np.array_equal(microvolts(raw, index), expected)
        assert (raw.get_data(picks=[index])[0] * 1e6 != expected).any()  # the naive way misses


def test_from_mne_equals_analyse_file_when_scaled(alg, scaled_edf):
    path, _ = scaled_edf
    raw = mne.io.read_raw_edf(path, verbose="error")
    assert_same_replay(alg.analyse_file(path), alg.from_mne(raw))


def test_changed_data_is_taken_as_volts():
    # Values that are not the file's (here: scaled) cannot be mapped back to
    # digital steps, so they are converted as volts.
    raw = mne.io.read_raw_edf(os.path.join(DATA_DIR, RECORDINGS[0]), verbose="error")
    raw.load_data().apply_function(lambda x: x * 0.7)
    volts = raw.get_data(picks=[0])[0]
    assert np.array_equal(microvolts(raw, 0), volts * 1e6)


def test_data_of_no_file_is_named_in_memory(alg):
    t = np.arange(250 * 20) / 250.0
    data = np.array([np.sin(2 * np.pi * 10 * t), np.cos(2 * np.pi * 10 * t)]) * 20e-6
    raw = mne.io.RawArray(data, mne.create_info(["Fp1", "Fp2"], 250.0, "eeg"), verbose="error")
    report = alg.from_mne(raw)
    assert (report.summary["file"], report.summary["format"]) == ("in-memory samples", "samples")
