"""The sleep detector's events and their agreement with annotations, through the package
against the tool's --json, and from MNE recordings' own annotations."""

import os
import struct

import numpy as np
import pytest

from conftest import DATA_DIR, RECORDINGS, assert_same


def night(seconds=460.0):
    """Steady 30 Hz power and six 13 Hz bursts of 1.2 s every 10 s from 380 s: the
    detector's search begins at 368.64 s and it accepts the six bursts."""
    t = np.arange(int(seconds * 250)) / 250.0
    x = 2.0 * np.sin(2 * np.pi * 30 * t) + 6 * np.sin(2 * np.pi * 9 * t)
    x += np.random.default_rng(5).uniform(-1, 1, t.size)
    bursts = [(380.0 + 10 * k, 1.2) for k in range(6)]
    for start, length in bursts:
        inside = (t >= start) & (t < start + length)
        x[inside] += 20 * np.sin(2 * np.pi * 13 * t[inside])
    return x, 0.8 * x, bursts


def test_events_and_agreement_equal_the_tools(alg, replay_tool, work_dir):
    fp7, fp8, bursts = night()
    path = work_dir / "night.csv"
    path.write_text("FP7,FP8\n" + "".join("%r,%r\n" % (float(a), float(b))
                                          for a, b in zip(fp7, fp8)))
    # The bursts as scored and two the detector cannot have found, then a hypnogram.
    scored = [(s, d, "Spindle") for s, d in bursts] + [(445.0, 1.0, "spindle"),
                                                        (0.0, 300.0, "Sleep stage W"),
                                                        (300.0, 150.0, "Sleep stage 2")]
    tsv = work_dir / "night.tsv"
    tsv.write_text("onset\tduration\tdescription\n" +
                   "".join("%r\t%r\t%s\n" % s for s in scored))
    doc, _, _ = replay_tool(str(path), "--annotations", str(tsv))
    expected = doc["recordings"][0]
    from_file = alg.analyse_file(str(path), annotations=str(tsv))
    in_memory = alg.analyse(fp7, fp8, annotations=scored)
    for report in (from_file, in_memory):
        for key in ("events", "spindles_accepted", "spindles_per_minute", "search_start_s"):
            assert_same(expected[key], report.summary[key], key)
        agreement = dict(report.agreement)
        assert agreement.pop("annotations") != ""
        assert_same({k: v for k, v in expected["agreement"].items() if k != "annotations"},
                    agreement)
    events = in_memory.events
    assert list(events.columns) == ["kind", "start_s", "end_s", "detail"]
    assert list(events["kind"]).count("spindle") == 6
    a = in_memory.agreement
    assert (a["tp"], a["fp"], a["fn"], a["recall"], a["sleep_onset_s"]) == (6, 0, 1, 6 / 7, 300)


def test_options_are_checked_before_the_replay(alg):
    path = os.path.join(DATA_DIR, RECORDINGS[0])
    for kwargs, error in [({"match_iou": 1.5}, ValueError), ({"match_iou": "0.2"}, TypeError),
                          ({"annotations": [(1, 2)]}, TypeError),
                          ({"spindle_label": ""}, ValueError), ({"epoch_s": 0.5}, ValueError),
                          ({"epoch_s": "30"}, TypeError), ({"stage_codes": "5=X"}, ValueError),
                          ({"search_from_baseline": 1}, TypeError)]:
        with pytest.raises(error):
            alg.analyse_file(path, **kwargs)
    with pytest.raises(alg.ReplayError, match="not a readable XDF file"):
        alg.analyse_file(path, format="xdf")


def xdf_chunk(tag, content):
    return struct.pack("<BIH", 4, len(content) + 2, tag) + content


def test_xdf_stream_by_name(alg, work_dir):
    # Two streams of the same samples at 250 Hz, the second at ten times the first.
    t = np.arange(250 * 12) / 250.0
    data = np.stack([30 * np.sin(2 * np.pi * 10 * t), 20 * np.sin(2 * np.pi * 6 * t)], axis=1)
    body = b"XDF:" + xdf_chunk(1, b"<info><version>1.0</version></info>")
    for sid, name in ((1, "A"), (2, "B")):
        xml = ("<info><name>%s</name><type>EEG</type><channel_count>2</channel_count>"
               "<nominal_srate>250</nominal_srate><channel_format>double64</channel_format>"
               "<desc><channels><channel><label>Fp1</label><unit>uV</unit></channel><channel>"
               "<label>Fp2</label><unit>uV</unit></channel></channels></desc></info>" % name)
        body += xdf_chunk(2, struct.pack("<I", sid) + xml.encode())
    for sid, scale in ((1, 1.0), (2, 10.0)):
        samples = b"".join(b"\x00" + struct.pack("<2d", *(row * scale)) for row in data)
        body += xdf_chunk(3, struct.pack("<IBI", sid, 4, len(data)) + samples)
    path = work_dir / "two.xdf"
    path.write_bytes(body)
    first, second = alg.analyse_file(str(path)), alg.analyse_file(str(path), stream="B")
    assert (first.summary["format"], second.summary["format"]) == ('XDF "A"', 'XDF "B"')
    memory = alg.analyse(data[:, 0] * 10, data[:, 1] * 10)
    assert_same(memory.summary["windows"], second.summary["windows"])


def test_from_mne_passes_the_recordings_annotations(alg):
    mne = pytest.importorskip("mne")
    path = os.path.join(DATA_DIR, RECORDINGS[0])
    raw = mne.io.read_raw_edf(path, verbose="error")
    assert len(raw.annotations) > 0
    # MNE's reading of the EDF+ annotations gives what the tool reads from the file itself.
    own = alg.analyse_file(path, annotations=path).agreement
    report = alg.from_mne(raw)
    passed = report.agreement
    # Named as the recording holds them, not by the temporary file they were passed in.
    assert passed["annotations"] == "raw.annotations"
    assert "raw.annotations" in report.text and "alglibrary-" not in report.text
    for key in ("annotations", "format"):
        own.pop(key), passed.pop(key)
    assert_same(own, passed)
    # Onsets count from the first sample, not from the start of the acquisition.
    info = mne.create_info(["Fp1", "Fp2"], 250.0, "eeg")
    shifted = mne.io.RawArray(np.zeros((2, 250 * 120)), info, first_samp=2500, verbose="error")
    shifted.set_annotations(mne.Annotations([10.0, 40.0], [30.0, 30.0],
                                            ["Sleep stage W", "Sleep stage 1"]))
    assert alg.from_mne(shifted).agreement["sleep_onset_s"] == 40.0
    # A hypnogram of 30-s rows from 10 s: W, N1 and 40 s unscored (the end of the recording).
    staged = alg.from_mne(shifted).agreement
    assert staged["epoch_s"] == 30.0 and staged["spindle_scoring"] is False
    assert staged["stages"]["W"]["seconds"] == 30.0 and staged["stages"]["N1"]["seconds"] == 30.0
    raw.set_annotations(None)
    assert alg.from_mne(raw).agreement is None


def test_two_scorers_matches_span_and_pooled_study(alg, replay_tool, work_dir):
    """Two named scorers through the package as through the tool: the matched events as a
    DataFrame, the pair of scorers, a scored span, and a study's pooled agreement."""
    fp7, fp8, bursts = night()
    path = work_dir / "night2.csv"
    path.write_text("FP7,FP8\n" + "".join("%r,%r\n" % (float(a), float(b))
                                          for a, b in zip(fp7, fp8)))
    a = work_dir / "night2-a.tsv"
    a.write_text("onset\tduration\tdescription\n" + "".join(
        "%r\t%r\tspindle\n" % s for s in bursts + [(445.0, 1.0)]) + "300\t150\tSleep stage 2\n")
    b = work_dir / "night2-b.tsv"  # the first three bursts only
    b.write_text("onset\tduration\tdescription\n" +
                 "".join("%r\t%r\tspindle\n" % s for s in bursts[:3]))
    doc, _, _ = replay_tool(str(path), "--annotations", "A=" + str(a), "--annotations",
                            "B=" + str(b), "--score-span", ":450")
    expected = doc["recordings"][0]
    report = alg.analyse_file(str(path), annotations={"A": str(a), "B": str(b)},
                              score_span=(None, 450))
    for key in ("other_scorers", "scorer_pairs", "matches"):
        assert_same(expected[key], report.summary[key], key)
    m = report.matches
    assert list(m.columns) == ["scorer", "source", "index", "start_s", "end_s", "status",
                               "partner", "iou", "onset_error_s", "offset_error_s", "stage"]
    # A: six detections and six bursts matched, 445 s missed; B: three of each, three false.
    counts = m.groupby(["scorer", "source", "status"]).size().to_dict()
    assert counts == {("A", "A", "FN"): 1, ("A", "A", "TP"): 6, ("A", "detected", "TP"): 6,
                      ("B", "B", "TP"): 3, ("B", "detected", "FP"): 3,
                      ("B", "detected", "TP"): 3}
    tp = m[(m.scorer == "A") & (m.source == "detected")]
    assert np.allclose(tp["onset_error_s"], tp["start_s"] - [s for s, _ in bursts], atol=1e-9)
    assert np.allclose(tp["offset_error_s"], tp["end_s"] - [s + d for s, d in bursts], atol=1e-9)
    assert set(m[m.scorer == "A"]["stage"]) == {"N2"}
    assert [g["scorer"] for g in report.agreements] == ["A", "B"]
    pair = report.scorer_pairs[0]
    assert (pair["reference"], pair["test"]) == ("A", "B")
    assert (pair["matched"]["tp"], pair["matched"]["fp"], pair["matched"]["fn"]) == (3, 0, 4)
    assert report.agreement["score_span"] == {"from_s": None, "to_s": 450}
    # Listed by position: scorer1, scorer2.
    by_position = alg.analyse_file(str(path), annotations=[str(a), str(b)])
    assert [g["scorer"] for g in by_position.agreements] == ["scorer1", "scorer2"]
    with pytest.raises(ValueError, match="score_span needs START before END"):
        alg.analyse_file(str(path), score_span="9:3")

    # The study: this night with both scorers, its copy without: pooled over the one.
    other = work_dir / "other2.csv"
    other.write_bytes(path.read_bytes())
    study = alg.analyse_many([str(path), str(other)], jobs=2,
                             annotations={"A": "{stem}-a.tsv", "B": "{stem}-b.tsv"})
    pooled = study.agreement
    assert list(pooled.columns) == ["reference", "test", "recordings", "tp", "fp", "fn",
                                    "precision", "recall", "f1", "f1_mean", "f1_sd"]
    rows = {(r.reference, r.test): r for r in pooled.itertuples()}
    assert set(rows) == {("A", "detector"), ("B", "detector"), ("A", "B")}
    r = rows[("A", "detector")]
    assert (r.recordings, r.tp, r.fp, r.fn) == (1, 6, 0, 1)
    assert r.f1 == r.f1_mean == 12 / 13
    assert rows[("A", "B")].f1 == 6 / 10
