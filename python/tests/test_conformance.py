"""alglibrary.conformance(): the native suite through libalgconformance, in a
fresh process whatever this one has done with the library."""

import subprocess
import sys

import alglibrary
from alglibrary import _conformance


def test_passes_after_other_calls_and_states_the_promised_digest():
    # State that a suite run in this process would start from: a bound slot, a fed detector.
    with alglibrary.lock:
        alglibrary.lib.add_device(b"Tarn-EEGM-python")
        block = alglibrary.ffi.new("double[2][16]", [[5000.0] * 16, [-5000.0] * 16])
        alglibrary.lib.sleep_detect(block)
    result = alglibrary.conformance(verbose=False)
    assert result.passed, result.report
    promise = _conformance.promise()
    digest = promise.rsplit(" ", 1)[1]
    assert promise == "alglibrary %s conformance %s" % (alglibrary.__version__, digest)
    assert len(digest) == 16
    assert "PASS overall %s, as promised" % digest in result.report
    assert "FAIL" not in result.report


def test_module_prints_the_same_version_line():
    out = subprocess.run([sys.executable, "-m", "alglibrary", "--version"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    assert out.strip() == _conformance.promise()
