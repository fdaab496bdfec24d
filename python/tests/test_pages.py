"""report.to_html and study.to_html: the pages alg-replay writes, byte for byte, from the
tool's writer in libalgreplay."""

import os
import shutil
import subprocess

import pytest

from conftest import DATA_DIR

EDF = os.path.join(DATA_DIR, "S001R01.edf")


@pytest.fixture(scope="module")
def pages_work(tmp_path_factory):
    return tmp_path_factory.mktemp("pages")


def tool_page(tool, out, *args):
    """The page alg-replay --html writes with these arguments, as bytes (skipped where the
    tool was built without the charting library)."""
    run = subprocess.run([tool, *args, "--html", str(out)], capture_output=True, text=True)
    if run.returncode != 0 and "libjs-dygraphs" in run.stderr:
        pytest.skip(run.stderr.strip())
    assert run.returncode == 0, run.stderr
    return out.read_bytes()


# The same replay by the tool and by Python: (the tool's arguments, analyse_file's).
CASES = {
    "plain": ((EDF,), {}),
    "channels and gaps": (("--channels", "Fp1.,Fp2.", "--fill-gaps", "2", EDF),
                          {"channels": ("Fp1.", "Fp2."), "fill_gaps": 2}),
    "annotations": (("--annotations", EDF, EDF), {"annotations": EDF}),
    "annotations, label and overlap": (
        ("--annotations", "SCORED", "--spindle-label", "sp", "--match-iou", "0.3", EDF),
        {"annotations": "SCORED", "spindle_label": "sp", "match_iou": 0.3}),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_reports_page_is_the_tools(alg, tool, pages_work, case):
    args, options = CASES[case]
    scored = pages_work / "scored.csv"
    scored.write_text("onset,duration,description\n10,1,sp\n20.5,0.8,SP <b>x</b>\n"
                      "0,30,Sleep stage W\n30,30,Sleep stage 2\n")
    args = [str(scored) if a == "SCORED" else a for a in args]
    options = {k: str(scored) if v == "SCORED" else v for k, v in options.items()}
    expected = tool_page(tool, pages_work / "tool.html", *args)
    report = alg.analyse_file(EDF, **options)
    report.to_html(pages_work / "python.html")
    assert (pages_work / "python.html").read_bytes() == expected


def test_a_page_of_samples_in_memory_is_written(alg, pages_work):
    import numpy as np

    t = np.arange(250 * 60) / 250.0
    a = 20 * np.sin(2 * np.pi * 10 * t)
    report = alg.analyse(a, a * 0.9, 250.0)
    out = pages_work / "samples.html"
    try:
        report.to_html(out)
    except OSError as e:
        pytest.skip(str(e))
    text = out.read_text()
    assert "<title>in-memory samples</title>" in text
    assert '"count":%d' % len(report.windows) in text


def test_a_page_is_not_written_over_the_recording(alg, tmp_path):
    copy = tmp_path / "r.edf"
    shutil.copy(EDF, copy)
    report = alg.analyse_file(str(copy))
    with pytest.raises(OSError, match="r.edf"):
        report.to_html(copy)
    assert copy.read_bytes() == open(EDF, "rb").read()


def test_a_studys_pages_and_index_are_the_tools(alg, tool, tmp_path):
    root = tmp_path / "in"
    (root / "sub").mkdir(parents=True)
    shutil.copy(EDF, root / "one.edf")
    shutil.copy(os.path.join(DATA_DIR, "S001R02_repaired.edf"), root / "sub" / "one.edf")
    (root / "bad.csv").write_text("Fp1.,Fp2.\n1,2\nfoo,3\n")
    paths = [str(root / "one.edf"), str(root / "bad.csv"), str(root / "sub" / "one.edf")]
    tool_out, python_out = tmp_path / "tool", tmp_path / "python"
    python_out.mkdir()
    run = subprocess.run([tool, "--batch", str(tool_out), "--html", "--channels", "Fp1.,Fp2.",
                          *paths], capture_output=True, text=True)
    if "libjs-dygraphs" in run.stderr:
        pytest.skip(run.stderr.strip())
    study = alg.analyse_many(paths, jobs=2, channels=("Fp1.", "Fp2."))
    # the study's folder is named alike, as the index page's title is the folder's name
    python_out = tmp_path / "other" / "tool"
    python_out.mkdir(parents=True)
    study.to_html(python_out)
    written = sorted(p.name for p in python_out.iterdir())
    assert written == sorted(n for n in os.listdir(tool_out) if n.endswith(".html"))
    assert len(written) == 3 and "index.html" in written  # two pages, the failed one has none
    for name in written:
        assert (python_out / name).read_bytes() == (tool_out / name).read_bytes(), name
