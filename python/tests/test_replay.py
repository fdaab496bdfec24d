"""The report layer against alg-replay's own --json and --csv, bit for bit."""

import json
import os
import re
import subprocess

import numpy as np
import pytest

from conftest import DATA_DIR, RECORDINGS, assert_same, assert_windows_equal


@pytest.mark.parametrize("name", RECORDINGS)
def test_analyse_file_equals_the_tool(alg, replay_tool, name):
    path = os.path.join(DATA_DIR, name)
    doc, (header, rows), printed = replay_tool(path)
    report = alg.analyse_file(path)
    assert report.text == printed
    summary = dict(report.summary)
    assert summary.pop("device") == doc["device"]
    assert assert_same(doc["recordings"][0], summary) > 1000
    # the per-window objects made from the table read as json reads the document
    assert json.dumps(doc["recordings"][0], sort_keys=True) == json.dumps(summary, sort_keys=True)
    assert len(rows) > 100
    assert_windows_equal(header, rows, report.windows)


@pytest.mark.parametrize("fill_gaps", [0, 4])
def test_analyse_in_memory_equals_the_csv_replay(alg, replay_tool, work_dir, fill_gaps):
    # Forty seconds of two noisy rhythms at 250 Hz, written with repr (the
    # shortest decimals that read back as the same doubles) for the tool; with
    # gap filling, runs of up to four missing samples (empty cells for the tool).
    rng = np.random.default_rng(18)
    t = np.arange(250 * 40) / 250.0
    fp7 = 20 * np.sin(2 * np.pi * 10 * t) + rng.normal(0, 5, t.size)
    fp8 = 15 * np.sin(2 * np.pi * 6 * t + 1) + rng.normal(0, 5, t.size)
    fp7[4000:4300] = 0.0  # a flat stretch: bad-signal windows too
    if fill_gaps:
        fp7[[700, 701, 702, 703, 5000]] = np.nan
        fp8[[1200, 9000, 9001]] = np.nan

    def cell(v):
        return "" if np.isnan(v) else repr(float(v))

    path = work_dir / ("memory-%d.csv" % fill_gaps)
    lines = ("%s,%s\n" % (cell(a), cell(b)) for a, b in zip(fp7, fp8))
    path.write_text("FP7,FP8\n" + "".join(lines))
    options = ["--fill-gaps", str(fill_gaps)] if fill_gaps else []
    doc, (header, rows), _ = replay_tool(str(path), *options)
    report = alg.analyse(fp7, fp8, rate=250.0, fill_gaps=fill_gaps)
    expected = doc["recordings"][0]
    for key in ("windows", "report", "samples", "source_rate", "slot", "channels"):
        assert_same(expected[key], report.summary[key], key)
    if fill_gaps:  # masked samples are gaps, whatever values lie under the mask
        gaps = np.isnan(fp7)
        masked = np.ma.masked_array(np.where(gaps, 9e5, fp7), mask=gaps)
        again = alg.analyse(masked, fp8, rate=250.0, fill_gaps=fill_gaps)
        for key in ("windows", "report", "filled"):
            assert_same(expected[key], again.summary[key], key)
    assert 0 < sum(w["isValid"] for w in expected["windows"]) < len(expected["windows"])
    assert_windows_equal(header, rows, report.windows)


def test_a_refused_input_raises_the_tools_message(alg, tool, work_dir):
    path = work_dir / "named.csv"
    path.write_text("A,B\n1,2\n3,4\n")
    run = subprocess.run([tool, "--channels", "Fp1,Fp2", str(path)], stderr=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True)
    assert run.returncode == 2
    with pytest.raises(alg.ReplayError) as e:
        alg.analyse_file(str(path), channels=("Fp1", "Fp2"))
    assert "alg-replay: " + str(e.value) == run.stderr.strip()


def test_plot_draws_both_panels(alg, tmp_path):
    pytest.importorskip("matplotlib")
    report = alg.analyse_file(os.path.join(DATA_DIR, RECORDINGS[0]))
    out = tmp_path / "chart.png"
    fig = report.plot(out)
    titles = [ax.get_title(loc="left") for ax in fig.axes]
    assert titles == ["indices", "relative power (%)"]
    assert len(fig.axes[0].lines) == 6 and len(fig.axes[1].lines) == 3
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_plot_uses_the_tools_colours(alg, tmp_path):
    # The tool's SVG chart: every curve's stroke colour, in percent; the Python chart's lines
    # must use the same set.
    pytest.importorskip("matplotlib")
    tool = os.environ.get("ALG_REPLAY_TOOL")
    if not tool:
        pytest.skip("ALG_REPLAY_TOOL not set")
    path = os.path.join(DATA_DIR, RECORDINGS[0])
    subprocess.run([tool, "--plot", "c.svg", path], check=True, cwd=str(tmp_path),
                   stdout=subprocess.DEVNULL)
    svg = (tmp_path / "c.svg").read_text()
    # cairo writes style="stroke:rgb(17%,63%,17%)" or, from 1.18 on, stroke="rgb(17%, 63%, 17%)".
    number = r"\s*([0-9.]+)%\s*"
    strokes = re.findall(r'stroke[:=]\s*"?rgb\(%s,%s,%s\)' % (number, number, number), svg)
    tool_colours = {tuple(round(float(v)) for v in rgb) for rgb in strokes} - {(0, 0, 0)}
    assert tool_colours, "no stroke colour found in the tool's SVG"
    fig = alg.analyse_file(path).plot()
    mine = {tuple(round(100 * c) for c in line.get_color())
            for ax in fig.axes for line in ax.lines if line.get_label()[:1] != "_"}
    mine -= {(80, 0, 60)}  # the sleep mark, which this recording does not reach
    assert mine == tool_colours


def test_concurrent_calls_give_the_one_at_a_time_results(alg):
    # Every replay rebinds the process-wide slots; the lock keeps threads
    # from interleaving inside them.
    from concurrent.futures import ThreadPoolExecutor

    paths = [os.path.join(DATA_DIR, name) for name in RECORDINGS] * 3
    alone = {p: alg.analyse_file(p) for p in paths[:2]}
    with ThreadPoolExecutor(max_workers=6) as pool:
        together = list(pool.map(alg.analyse_file, paths))
    assert together == [alone[p] for p in paths]


def test_a_replay_does_not_depend_on_earlier_calls(alg, replay_tool):
    # initAll keeps the slots' filters and buffers, reset_sleep the sleep
    # filters: a replay after other work must still start from a fresh state.
    first, second = (os.path.join(DATA_DIR, name) for name in RECORDINGS)
    _, (header, rows), _ = replay_tool(second)
    alg.analyse_file(first)
    ffi, lib = alg.ffi, alg.lib
    rng = np.random.default_rng(3)
    with alg.lock:
        lib.initAll()
        for slot in (0, 4):
            for _ in range(40):
                lib.get_algorithm_result(ffi.new("double[]", list(rng.normal(0, 50, 58))), slot)
        block = ffi.new("double[2][16]", [list(rng.normal(0, 50, 16))] * 2)
        for _ in range(20):
            lib.sleep_detect(block)
    assert_windows_equal(header, rows, alg.analyse_file(second).windows)


def test_numbers_of_the_window_objects_read_as_the_document_writes_them():
    # The tool writes the shortest form, fixed or exponent, fixed on a tie (C++ to_chars);
    # json reads a number without point or exponent as an int.
    from alglibrary._report import _as_json

    cases = [(29.0, 29), (1000.0, 1000), (12000.0, 12000), (123456.0, 123456),
             (100000.0, 100000.0), (1e15, 1e15), (1e20, 1e20), (-0.0, 0), (0.5, 0.5),
             (-7.0, -7), (9007199254740994.0, 9007199254740994), (float("nan"), None),
             (float("inf"), None)]
    for value, read in cases:
        got = _as_json(value)
        assert type(got) is type(read) and got == read, (value, got)
