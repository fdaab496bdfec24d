"""Arguments refused before anything reaches C, and a missing library."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import alglibrary

GOOD = np.zeros(600)

BAD_ANALYSE = [
    # (keyword arguments, exception, words of the message)
    (dict(fp7=np.zeros((2, 600))), ValueError, "fp7 must be one-dimensional"),
    (dict(fp8=np.float64(3.0)), ValueError, "fp8 must be one-dimensional"),
    (dict(fp7=np.zeros(599)), ValueError, "fp7 and fp8 must have the same length, not 599 and 600"),
    (dict(fp7=np.array([]), fp8=np.array([])), ValueError, "fp7 is empty"),
    (dict(fp8=np.r_[np.zeros(10), np.nan, np.inf, np.zeros(588)]), ValueError,
     "fp8 has 2 non-finite samples (the first at index 10)"),
    (dict(fp7=np.r_[-np.inf, np.zeros(599)]), ValueError, "fill_gaps"),
    (dict(fp8=np.ma.masked_array(np.zeros(600), mask=np.arange(600) % 200 == 5)), ValueError,
     "fp8 has 3 masked samples (the first at index 5); pass fill_gaps=N"),
    (dict(fp7=np.ma.masked_array(np.zeros(600, dtype=bool), mask=np.arange(600) == 9),
          fill_gaps=2), TypeError, "fp7 must hold real numbers"),
    (dict(fp7=np.zeros(600, dtype=complex)), TypeError, "fp7 must hold real numbers"),
    (dict(fp7=np.array(["1"] * 600)), TypeError, "fp7 must hold real numbers"),
    (dict(fp8=np.zeros(600, dtype=bool)), TypeError, "fp8 must hold real numbers"),
    (dict(fp7="0,1,2"), TypeError, "fp7 must be an array of samples"),
    (dict(fp7=None), TypeError, "fp7 must be an array of samples"),
    # Ranges and messages are libalgreplay's, as the tool's: 64 to 100000 Hz, gaps up to 100000.
    (dict(rate=0.0), ValueError, "rate is 0 samples per second, outside the accepted 64 to 100000"),
    (dict(rate=-250), ValueError, "rate is -250 samples per second, outside the accepted"),
    (dict(rate=float("nan")), ValueError, "rate is nan samples per second, outside the accepted"),
    (dict(rate=2e6), ValueError, "rate is 2e+06 samples per second, outside the accepted"),
    (dict(rate=63.9), ValueError, "rate is 63.9 samples per second, outside the accepted"),
    (dict(rate="250"), TypeError, "rate must be a number"),
    (dict(rate=True), TypeError, "rate must be a number"),
    (dict(device=""), ValueError, "device needs a non-empty name"),
    (dict(device="a\0b"), ValueError, "device must be a string without NUL characters"),
    (dict(device=b"dev"), TypeError, "device must be a string"),
    (dict(channels="Fp1,Fp2"), TypeError, "channels must be two labels"),
    (dict(channels=("Fp1",)), TypeError, "channels must be two labels"),
    (dict(fill_gaps=-1), ValueError, "fill_gaps needs a number of samples from 0 to 100000"),
    (dict(fill_gaps=100001), ValueError, "fill_gaps needs a number of samples from 0 to 100000"),
    (dict(fill_gaps=2**40), ValueError, "fill_gaps needs a number of samples from 0 to 100000"),
    (dict(fill_gaps=-2**40), ValueError, "fill_gaps needs a number of samples from 0 to 100000"),
    (dict(spindle_label=""), ValueError, "spindle_label needs a non-empty text"),
    (dict(match_iou=1.5), ValueError, "match_iou must be above 0 and at most 1"),
    (dict(match_iou=float("nan")), ValueError, "match_iou must be above 0 and at most 1"),
    (dict(fill_gaps=2.5), TypeError, "fill_gaps must be an integer"),
]


@pytest.mark.parametrize("kwargs,error,words", BAD_ANALYSE,
                         ids=[c[2][:40] for c in BAD_ANALYSE])
def test_analyse_refuses(kwargs, error, words):
    args = dict(dict(fp7=GOOD, fp8=GOOD), **kwargs)
    with pytest.raises(error) as e:
        alglibrary.analyse(**args)
    assert words in str(e.value)


def test_accepted_forms_are_converted():
    from alglibrary import _checks

    # Integers, float32, lists, strided and byte-swapped views: all become
    # contiguous native float64 with the same values.
    base = np.arange(12, dtype=np.float64) * 1.5
    for values in (list(base), base.astype(np.float32), base.astype(">f8"),
                   np.repeat(base, 2)[::2], np.arange(12)):
        out = _checks.channel("fp7", values)
        assert out.dtype == np.float64 and out.flags.c_contiguous and out.dtype.isnative
        assert np.array_equal(out, np.asarray(values, dtype=np.float64))
    # Non-finite samples pass the checks when gaps are to be filled.
    a, _ = _checks.pair([1.0, np.nan, 3.0], [1.0, 2.0, 3.0], fill_gaps=1)
    assert np.isnan(a[1])


# The limits themselves pass libalgreplay's check; a match_iou of 0, as in C, is the default.
@pytest.mark.parametrize("kwargs", [dict(rate=64), dict(rate=1e5), dict(fill_gaps=100000),
                                    dict(match_iou=1), dict(match_iou=0)], ids=str)
def test_options_at_their_limits_are_accepted(kwargs):
    from alglibrary import _replay

    _replay._Options(**kwargs)


BAD_FILE = [
    (dict(path="/nonexistent/recording.edf"), FileNotFoundError, "/nonexistent/recording.edf"),
    (dict(path="/"), IsADirectoryError, "is a directory"),
    (dict(path=42), TypeError, "path must be a file name"),
    (dict(layout="rv7346"), ValueError, 'layout must be main or rv7345, not "rv7346"'),
    (dict(format="xls"), ValueError, 'format must be frames, csv, edf or xdf, not "xls"'),
    (dict(format=""), ValueError, 'format must be frames, csv, edf or xdf, not ""'),
    (dict(rate=-1), ValueError, "rate is -1 samples per second, outside the accepted"),
    (dict(rate=32), ValueError, "rate is 32 samples per second, outside the accepted 64 to 100000"),
    (dict(stream=""), ValueError, "stream needs a non-empty name"),
    (dict(channels=("", "Fp2")), ValueError, "channels needs two non-empty labels"),
    (dict(channels=("Fp1", "")), ValueError, "channels needs two non-empty labels"),
]


@pytest.mark.parametrize("kwargs,error,words", BAD_FILE, ids=[c[2][:30] for c in BAD_FILE])
def test_analyse_file_refuses(kwargs, error, words):
    args = dict(dict(path=__file__), **kwargs)
    with pytest.raises(error) as e:
        alglibrary.analyse_file(**args)
    assert words in str(e.value)


# A library that is nowhere: the error names the library first (not its header) and lists the
# places looked, with ALGLIBRARY_LIBDIR only that folder, without it the prefixes and the loader.
MISSING_LIBRARY = [
    ("ALGLIBRARY_LIBDIR", {"ALGLIBRARY_LIBDIR": "{tmp}/empty"},
     ["{tmp}/empty/libalglibrary.so.0 (ALGLIBRARY_LIBDIR)"]),
    ("no settings", {"ALGLIBRARY_LIBDIR": None, "ALGLIBRARY_INCLUDEDIR": None,
                     "LD_LIBRARY_PATH": None},
     ["/usr/local/lib/libalglibrary.so.0 (CMake's default prefix)",
      "libalglibrary.so.0 (the system's library search path)"]),
]


@pytest.mark.parametrize("settings,places", [c[1:] for c in MISSING_LIBRARY],
                         ids=[c[0] for c in MISSING_LIBRARY])
def test_missing_library_says_where_it_looked(tmp_path, settings, places):
    # A copy of the package away from the source tree, whose headers it would find otherwise.
    # It holds its version itself, as an installed copy does (away from the top CMakeLists.txt).
    package = os.path.dirname(alglibrary.__file__)
    shutil.copytree(package, str(tmp_path / "alglibrary"),
                    ignore=shutil.ignore_patterns("__pycache__"))
    with open(os.path.join(package, os.pardir, "_version.py.in")) as f:
        (tmp_path / "alglibrary" / "_version.py").write_text(
            f.read().replace("@PROJECT_VERSION@", alglibrary.__version__))
    env = dict(os.environ, PYTHONPATH=str(tmp_path))
    for name, value in settings.items():
        env.pop(name, None)
        if value is not None:
            env[name] = value.format(tmp=tmp_path)
    run = subprocess.run([sys.executable, "-c", "import alglibrary; alglibrary.lib"], env=env,
                         stderr=subprocess.PIPE, text=True, cwd=str(tmp_path))
    assert run.returncode != 0
    message = run.stderr.strip().splitlines()
    first = [i for i, line in enumerate(message) if "LibraryNotFoundError" in line]
    assert first and message[first[0]].endswith(
        "LibraryNotFoundError: libalglibrary.so.0 not found; looked in:"), run.stderr
    looked = [line.strip() for line in message[first[0] + 1:]]
    for place in places:
        assert place.format(tmp=tmp_path) in looked, run.stderr
    assert "ALGLIBRARY_LIBDIR" in message[-1]


def test_import_needs_no_library(tmp_path):
    env = dict(os.environ, ALGLIBRARY_LIBDIR=str(tmp_path))
    code = "import alglibrary; print(alglibrary.__version__)"
    run = subprocess.run([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE, text=True,
                         check=True)
    assert run.stdout.strip() == alglibrary.__version__
