import csv
import json
import math
import os
import struct
import subprocess

import pytest

DATA_DIR = os.environ.get("ALG_DATA_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "..", "data")
RECORDINGS = ("S001R01.edf", "S001R02_repaired.edf")


def bits(x):
    """The 64-bit pattern of a float; every NaN maps to one pattern."""
    return "nan" if math.isnan(x) else struct.pack("<d", x).hex()


def assert_same(expected, actual, where="document"):
    """Equal structure, equal integers and strings, floats equal to the bit
    (0.0 and -0.0 differ). Returns the number of floats compared."""
    if isinstance(expected, float) or isinstance(actual, float):
        assert isinstance(expected, (int, float)) and isinstance(actual, (int, float)), where
        assert bits(float(expected)) == bits(float(actual)), "%s: %r != %r" % (
            where, expected, actual)
        return 1
    if isinstance(expected, dict):
        assert isinstance(actual, dict) and sorted(expected) == sorted(actual), where
        return sum(assert_same(expected[k], actual[k], where + "." + k) for k in expected)
    if isinstance(expected, list):
        assert isinstance(actual, list) and len(expected) == len(actual), where
        return sum(assert_same(e, a, "%s[%d]" % (where, i))
                   for i, (e, a) in enumerate(zip(expected, actual)))
    assert type(expected) is type(actual) and expected == actual, "%s: %r != %r" % (
        where, expected, actual)
    return 0


def assert_windows_equal(header, rows, frame):
    """The tool's CSV cells against the DataFrame, integers exactly, floats to the bit."""
    assert list(frame.columns) == header
    assert len(frame) == len(rows)
    for row, values in zip(rows, frame.itertuples(index=False)):
        for name, cell, value in zip(header, row, values):
            if name in ("sqd_fp7", "sqd_fp8", "isValid"):
                assert int(cell) == value, name
            else:
                assert bits(float(cell)) == bits(value), (name, cell, value)
    return len(rows) * len(header)


def read_tool_csv(path):
    """The tool's per-window CSV read with the csv module and float()."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("ALG_REPLAY_TOOL")
    if not path or not os.path.exists(path):
        pytest.skip("alg-replay not built (ALG_REPLAY_TOOL unset)")
    return path


@pytest.fixture(scope="session")
def work_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("replay")


@pytest.fixture(scope="session")
def replay_tool(tool, work_dir):
    """Runs alg-replay on one file; returns its JSON document, its CSV table
    (header, rows) and the summary it printed."""
    def run(path, *options):
        stem = os.path.basename(path).replace(".", "_")
        out_json, out_csv = work_dir / (stem + ".json"), work_dir / (stem + ".csv")
        run = subprocess.run([tool, "--json", str(out_json), "--csv", str(out_csv), *options,
                              path], check=True, stdout=subprocess.PIPE, text=True)
        with open(out_json) as f:
            doc = json.load(f)
        return doc, read_tool_csv(out_csv), run.stdout

    return run


@pytest.fixture(scope="session")
def alg():
    """The package, skipping when the replay library is not built."""
    import alglibrary
    from alglibrary import _native

    try:
        _native.get(_native.ALGREPLAY)
    except alglibrary.LibraryNotFoundError as e:
        pytest.skip("libalgreplay not available: %s" % str(e).splitlines()[0])
    return alglibrary
