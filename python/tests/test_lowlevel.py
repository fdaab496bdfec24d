"""The cffi layer: functions, records, state and constants straight from the header."""

import math

import pytest


@pytest.fixture(scope="module")
def native():
    import alglibrary

    return alglibrary.ffi, alglibrary.lib


@pytest.mark.parametrize("k", [1, 3, 9])
def test_unit_impulse_through_kfft(native, k):
    # The transform of a unit impulse at sample 0 is 1 + 0i in every bin, and
    # so is its modulus, which kfft leaves in pr.
    ffi, lib = native
    n = 1 << k
    pr, pi = ffi.new("double[]", n), ffi.new("double[]", n)
    fr, fi = ffi.new("double[]", n), ffi.new("double[]", n)
    pr[0] = 1.0
    lib.kfft(pr, pi, n, k, fr, fi)
    assert list(fr) == [1.0] * n
    assert [abs(v) for v in fi] == [0.0] * n
    assert list(pr) == [1.0] * n


@pytest.mark.parametrize("data,mean,std", [
    ([1.0, 3.0, 5.0], 3.0, 2.0),  # squared deviations 4 + 0 + 4, over n - 1 = 2: 4
    ([2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0, 5.0], 5.0, math.sqrt(32 / 8)),  # 32 over 8: 4
    ([-1.5, 0.5], -0.5, math.sqrt(2.0)),  # 1 + 1 over 1
    ([7.25], 7.25, math.nan),  # one value: 0 / 0
])
def test_cal_std_by_hand(native, data, mean, std):
    ffi, lib = native
    result = ffi.new("double[2]")
    lib.cal_std(ffi.new("double[]", data), len(data), result)
    assert result[0] == mean
    assert (math.isnan(result[1]) and math.isnan(std)) or result[1] == std


def test_records_state_and_constants(native):
    ffi, lib = native
    assert (lib.ALG_SLOTS, lib.ALG_BLOCK, lib.ALG_WINDOW, lib.ALG_STEP) == (10, 29, 512, 125)
    assert ffi.sizeof("algorithmTarget") == 8 * (6 + 13) + 4 * 4
    lib.initAll()
    assert (lib.cfg_time_step.fft_wind, lib.cfg_time_step.fft_step) == (512, 125)
    slot = lib.add_device(b"python-test")
    try:
        assert ffi.string(lib.device_name[slot]) == b"python-test"
        # A record returned by value, from a block of zeros: not a window yet.
        block = ffi.new("double[]", 58)
        r = lib.get_algorithm_result(block, slot)
        assert (r.sqdValid, r.isValid) == (0, 0)
    finally:
        lib.delete_device(b"python-test")
    # Array-typed parameters (const double (*)[29]): a block of zeros through filter 1.
    data = ffi.new("double[2][29]")
    out = ffi.new("double[2][29]", [[1.0] * 29, [1.0] * 29])
    lib.alg_preprocess(data, out, 1)
    assert [out[c][i] for c in range(2) for i in range(29)] == [0.0] * 58


def test_reset_state_makes_direct_calls_start_afresh(native):
    # initAll keeps the slots' filters and sample buffers: the same blocks fed
    # after other work give other results, unless reset_state comes first.
    import random

    import alglibrary

    ffi, lib = native
    rng = random.Random(5)
    blocks = [[rng.gauss(0, 40) for _ in range(58)] for _ in range(40)]
    noise = [[rng.gauss(0, 40) for _ in range(58)] for _ in range(25)]

    def feed(data, reset):
        if reset:
            alglibrary.reset_state()
        lib.initAll()
        slot = lib.add_device(b"reset-test")
        try:
            return [bytes(ffi.buffer(ffi.new("algorithmTarget *",
                                             lib.get_algorithm_result(ffi.new("double[]", b),
                                                                      slot))))
                    for b in data]
        finally:
            lib.delete_device(b"reset-test")

    with alglibrary.lock:
        first = feed(blocks, reset=True)
        feed(noise, reset=False)
        carried_over = feed(blocks, reset=False)
        feed(noise, reset=False)
        again = feed(blocks, reset=True)
    assert carried_over != first
    assert again == first


_FRESH_PROCESS_RESET = r'''
import sys
import alglibrary

ffi, lib = alglibrary.ffi, alglibrary.lib


def variables():
    """Every state variable the header declares, as a writable buffer."""
    for name in sorted(dir(lib)):
        address = ffi.addressof(lib, name)
        if not isinstance(address, ffi.CData) or ffi.typeof(address).kind == "function":
            continue
        yield name, ffi.buffer(address)


at_load = {name: bytes(buf) for name, buf in variables()}

# Names bound twice, "temp", placeholders, EEG-M names, deletions by name.
for name in [b"x", b"x", b"temp", b"Tarn-EEGM-1", b"dev3", b"y"]:
    lib.add_device(name)
for name in [b"x", b"dev5", b"temp"]:
    lib.delete_device(name)
lib.initAll()
block = ffi.new("double[58]", [((i * 37) % 101 - 50) * 3.0 for i in range(58)])
for k in range(60):
    lib.get_algorithm_result(block, k % 10)
rows = ffi.new("double[2][16]", [[(j * 7 % 13) * 20.0 for j in range(16)]] * 2)
for _ in range(300):
    lib.sleep_detect(rows)
curve = ffi.new("double[200]", [1.0 + (i % 9) * 0.1 for i in range(200)])
lib.calculate_tbr(curve, 200)  # its arrays are this process's until it exits
wave = ffi.new("float[40]", [(i % 5) * 0.5 for i in range(40)])
lib.tbr_output_wave(wave, 40, 1.5, 0.5)
lib.window[7] = 0.25

changed = sorted(name for name, buf in variables() if bytes(buf) != at_load[name])
lib.alg_reset()
left = sorted(name for name, buf in variables() if bytes(buf) != at_load[name])
print("changed", " ".join(changed))
print("left", " ".join(left))
'''


def test_reset_leaves_every_variable_as_a_fresh_process_has_it():
    import os
    import subprocess
    import sys

    out = subprocess.run([sys.executable, "-c", _FRESH_PROCESS_RESET], check=True,
                         capture_output=True, text=True, env=os.environ).stdout.splitlines()
    changed = out[0].split()[1:]
    left = out[1].split()[1:]
    # The calls above reach every family that keeps state.
    for name in ["device_name", "device_meet_mode", "device_meet_busy", "cfg", "dev0_cfg",
                 "data_device9", "cfg_spindle", "g_data_filt1_s", "g_time_index", "result",
                 "tbr_output", "window"]:
        assert name in changed
    assert left == []
