"""Checks of the kinds of the Python layer's arguments, before anything reaches C.

Every failure names the parameter: TypeError for a value of the wrong kind,
ValueError for samples the analysis cannot take. The ranges of the replay's
options are libalgreplay's to check (algreplay_check_options): its message
comes as a ValueError.
"""

import numbers
import os

import numpy as np

C_INT_MAX = 2**31 - 1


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


def rate(value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("rate must be a number of samples per second, not %s"
                        % type(value).__name__)
    return float(value)


def text(name, value):
    """An optional string argument, as bytes for C (None stays None)."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError("%s must be a string, not %s" % (name, type(value).__name__))
    if "\0" in value:
        raise ValueError("%s must be a string without NUL characters" % name)
    return value.encode("utf-8")


def channels(value):
    """Two channel labels, or None for the default frontal pairs."""
    if value is None:
        return None
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError("channels must be two labels, as in ('Fp1', 'Fp2')")
    return tuple(text("channels", v) for v in value)


def fill_gaps(value):
    """A number of samples for C's int: a value beyond its limits is held at them, where
    libalgreplay refuses it as it does any value out of range."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("fill_gaps must be an integer number of samples, not %s"
                        % type(value).__name__)
    return int(max(-C_INT_MAX - 1, min(int(value), C_INT_MAX)))


def match_iou(value):
    """The overlap threshold of a spindle match (None, like 0: the tool's 0.2)."""
    if value is None:
        return 0.0
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("match_iou must be a number, not %s" % type(value).__name__)
    return float(value)


def epoch_s(value):
    """The epoch length of a hypnogram in seconds (None, like 0: the rows' common length)."""
    if value is None:
        return 0.0
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("epoch_s must be a number of seconds, not %s" % type(value).__name__)
    return float(value)


def flag(name, value):
    """A yes-or-no option as C's int."""
    if not isinstance(value, bool):
        raise TypeError("%s must be True or False, not %s" % (name, type(value).__name__))
    return int(value)


def score_span(value):
    """The scored span: "START:END" (either side may be empty), or a (start, end) pair of
    seconds or None; as bytes for C."""
    if value is None:
        return None
    if isinstance(value, (tuple, list)) and len(value) == 2:
        edges = []
        for v in value:
            if v is not None and (isinstance(v, bool) or not isinstance(v, numbers.Real)):
                raise TypeError("score_span's edges must be numbers of seconds or None")
            edges.append("" if v is None else repr(float(v)))
        value = ":".join(edges)
    return text("score_span", value)


def path(value):
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError("path must be a file name, not %s" % type(value).__name__)
    name = os.fsdecode(value)
    if not os.path.exists(name):
        raise FileNotFoundError(2, "no such file", name)
    if os.path.isdir(name):
        raise IsADirectoryError(21, "is a directory", name)
    return os.fsencode(name)
