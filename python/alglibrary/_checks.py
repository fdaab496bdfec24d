"""Checks of the arguments of the Python layer, before anything reaches C.

Every failure names the parameter: TypeError for a value of the wrong kind,
ValueError for a value of the right kind outside what the analysis accepts.
"""

import math
import numbers
import os

import numpy as np

MAX_RATE = 1e5  # samples per second, as the replay tool's --rate
LAYOUTS = ("main", "rv7345")
FORMATS = ("frames", "csv", "edf")


def channel(name, values, fill_gaps=0):
    """One channel as a contiguous float64 array of at least one sample.

    A masked array's masked samples are gaps: refused unless gap filling was
    asked for, and then passed on as NaN for it to fill."""
    if np.ma.isMaskedArray(values):
        masked = np.flatnonzero(np.ma.getmaskarray(values))
        if masked.size and not fill_gaps:
            raise ValueError("%s has %d masked sample%s (the first at index %d); pass "
                             "fill_gaps=N to fill runs of up to N samples by interpolation"
                             % (name, masked.size, "" if masked.size == 1 else "s", masked[0]))
        data = np.ma.getdata(values)
        if masked.size and data.dtype.kind in "iuf":  # other kinds are refused below
            data = data.astype(np.float64)
            data[masked] = np.nan
        values = data
    if isinstance(values, (str, bytes)) or values is None:
        raise TypeError("%s must be an array of samples, not %s" % (name, type(values).__name__))
    try:
        array = np.asarray(values)
    except (TypeError, ValueError) as e:
        raise TypeError("%s must be an array of samples: %s" % (name, e)) from None
    if array.dtype == np.bool_ or array.dtype.kind not in "iuf":
        raise TypeError("%s must hold real numbers (integer or float), not %s"
                        % (name, array.dtype))
    if array.ndim != 1:
        raise ValueError("%s must be one-dimensional (one channel), not of shape %s"
                         % (name, array.shape))
    if array.size == 0:
        raise ValueError("%s is empty" % name)
    return np.ascontiguousarray(array, dtype=np.float64)


def finite(name, array, fill_gaps):
    """Refuses non-finite samples unless gap filling was asked for."""
    if fill_gaps:
        return
    bad = np.flatnonzero(~np.isfinite(array))
    if bad.size:
        raise ValueError("%s has %d non-finite sample%s (the first at index %d); pass "
                         "fill_gaps=N to fill runs of up to N samples by interpolation"
                         % (name, bad.size, "" if bad.size == 1 else "s", bad[0]))


def pair(fp7, fp8, fill_gaps):
    a, b = channel("fp7", fp7, fill_gaps), channel("fp8", fp8, fill_gaps)
    if a.size != b.size:
        raise ValueError("fp7 and fp8 must have the same length, not %d and %d" % (a.size, b.size))
    finite("fp7", a, fill_gaps)
    finite("fp8", b, fill_gaps)
    return a, b


def rate(value, allow_zero=False):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("rate must be a number of samples per second, not %s"
                        % type(value).__name__)
    value = float(value)
    if allow_zero and value == 0:
        return value
    if not (math.isfinite(value) and 0 < value <= MAX_RATE):
        raise ValueError("rate must be a positive number of samples per second up to %g, not %r"
                         % (MAX_RATE, value))
    return value


def text(name, value, allowed=None):
    """An optional string argument, as bytes for C (None stays None)."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError("%s must be a string, not %s" % (name, type(value).__name__))
    if not value or "\0" in value:
        raise ValueError("%s must be a non-empty string without NUL characters" % name)
    if allowed is not None and value not in allowed:
        raise ValueError("%s must be one of %s, not %r" % (name, ", ".join(allowed), value))
    return value.encode("utf-8")


def channels(value):
    """Two channel labels, or None for the default frontal pairs."""
    if value is None:
        return None
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError("channels must be two labels, as in ('Fp1', 'Fp2')")
    return tuple(text("channels", v) for v in value)


def fill_gaps(value):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("fill_gaps must be an integer number of samples, not %s"
                        % type(value).__name__)
    if not 0 <= value <= 2**31 - 1:
        raise ValueError("fill_gaps must be 0 (no filling) or a positive number of samples")
    return int(value)


def path(value):
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError("path must be a file name, not %s" % type(value).__name__)
    name = os.fsdecode(value)
    if not os.path.exists(name):
        raise FileNotFoundError(2, "no such file", name)
    if os.path.isdir(name):
        raise IsADirectoryError(21, "is a directory", name)
    return os.fsencode(name)
