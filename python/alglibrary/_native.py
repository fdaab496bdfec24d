"""Finding and loading the native libraries with cffi in ABI mode.

The declarations are read from the libraries' own C headers (see _cdef), so
every exported function, record and state variable is available without a
second copy of the interface written out in Python.

Where the libraries are looked for, in this order:

1. ``ALGLIBRARY_LIBDIR``: one or more folders (separated by ``os.pathsep``),
   for example a CMake build folder. When it is set, only these are searched.
2. The library folder recorded in ``_config.py`` by ``cmake --install``.
3. The library folders of the prefixes this package was installed into by pip
   (the prefix holding its folder, the environment's ``sys.prefix``), and of
   CMake's default prefix ``/usr/local``: an install of the libraries into the
   same prefix is found without settings.
4. The system's dynamic loader (``LD_LIBRARY_PATH``, the loader's cache).

The headers are looked for in ``ALGLIBRARY_INCLUDEDIR``, the include folder
recorded by ``cmake --install``, beside the library found (an install tree's
``include/alglibrary``, or the sources of the build tree it belongs to), the
source tree this package sits in, and the system's include folders.
"""

import os
import re
import sys
import sysconfig
import threading

from . import _cdef, _config

#: Serialises calls into the libraries' process-wide state (the ten device
#: slots, the working state, the sleep detector). The Python layer holds it for
#: every call; code that calls ``lib`` directly from several threads should too.
lock = threading.RLock()

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


class LibraryNotFoundError(OSError):
    """A native library or its header could not be found or loaded."""


class _Native:
    """One native library: its file names, header, and where it sits in trees."""

    def __init__(self, key, files, header, build_subdirs, source_subdir):
        self.key = key
        self.files = files  # file names to try in each folder, SONAME first
        self.header = header
        self.build_subdirs = build_subdirs  # folders of a build tree that may hold it
        self.source_subdir = source_subdir  # folder of the header in the source tree


ALGLIBRARY = _Native("alglibrary", ("libalglibrary.so.0", "libalglibrary.so"),
                     "alg_algorithm.h", ("",), "src/main/cpp")
ALGREPLAY = _Native("algreplay", ("libalgreplay.so.0", "libalgreplay.so"),
                    "algreplay.h", ("", "tools/replay"), "tools/replay")
ALGCONFORMANCE = _Native("algconformance", ("libalgconformance.so.0", "libalgconformance.so"),
                         "alg_conformance.h", ("", "tools/conformance"), "tools/conformance")


def _env_dirs(name):
    value = os.environ.get(name, "")
    return [d for d in value.split(os.pathsep) if d]


def _recorded(name):
    """A folder recorded by the install, relative to this package."""
    value = getattr(_config, name, None)
    if not value:
        return None
    return os.path.normpath(os.path.join(_PACKAGE_DIR, value))


def _prefix_libdirs():
    """Library folders of the prefixes that may hold an install beside this
    package: the one whose lib/pythonX.Y/site-packages (or lib/python3/dist-packages)
    holds the package, sys.prefix, and /usr/local."""
    prefixes = []
    site = os.path.dirname(_PACKAGE_DIR)
    parts = site.split(os.sep)
    if len(parts) > 3 and parts[-3] == "lib" and parts[-2].startswith("python"):
        prefixes.append(("prefix of the package", os.sep.join(parts[:-3]) or os.sep))
    prefixes += [("sys.prefix", sys.prefix), ("CMake's default prefix", "/usr/local")]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    subdirs = ["lib"] + ([os.path.join("lib", multiarch)] if multiarch else [])
    dirs = []
    for origin, prefix in prefixes:
        for sub in subdirs:
            folder = os.path.join(prefix, sub)
            if all(folder != d for _, d in dirs):
                dirs.append((origin, folder))
    return dirs


def _find_library(native):
    """Path of the library (or its bare name for the system loader) and the
    list of places tried, for the error message."""
    tried = []
    explicit = _env_dirs("ALGLIBRARY_LIBDIR")
    if explicit:
        dirs = [("ALGLIBRARY_LIBDIR", d) for d in explicit]
    else:
        recorded = _recorded("LIBDIR")
        dirs = [("installed", recorded)] if recorded else []
        dirs += _prefix_libdirs()
    for origin, base in dirs:
        for sub in native.build_subdirs:
            folder = os.path.join(base, sub) if sub else base
            for name in native.files:
                path = os.path.join(folder, name)
                tried.append(path + " (" + origin + ")")
                if os.path.isfile(path):
                    return os.path.abspath(path), tried
    if explicit:
        return None, tried
    tried.append(native.files[0] + " (the system's library search path)")
    return native.files[0], tried


def _source_dir_of_build_tree(folder):
    """The source folder of the CMake build tree holding `folder`, or None."""
    folder = os.path.abspath(folder)
    while True:
        cache = os.path.join(folder, "CMakeCache.txt")
        if os.path.isfile(cache):
            with open(cache, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = re.match(r"CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", line.rstrip("\n"))
                    if m:
                        return m.group(1)
            return None
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def _header_dirs(native, library_path):
    dirs = [("ALGLIBRARY_INCLUDEDIR", d) for d in _env_dirs("ALGLIBRARY_INCLUDEDIR")]
    recorded = _recorded("INCLUDEDIR")
    if recorded:
        dirs.append(("installed", recorded))
    if library_path and os.path.isabs(library_path):
        libdir = os.path.dirname(library_path)
        for up in ("..", os.path.join("..", "..")):
            dirs.append(("beside the library",
                         os.path.normpath(os.path.join(libdir, up, "include", "alglibrary"))))
        source = _source_dir_of_build_tree(libdir)
        if source:
            dirs.append(("source of the build tree", os.path.join(source, native.source_subdir)))
    dirs.append(("source tree of the package",
                 os.path.normpath(os.path.join(_PACKAGE_DIR, "..", "..", native.source_subdir))))
    for prefix in (sys.prefix, "/usr/local", "/usr"):
        dirs.append(("system", os.path.join(prefix, "include", "alglibrary")))
    return dirs


def _find_header(native, library_path):
    tried = []
    for origin, folder in _header_dirs(native, library_path):
        path = os.path.join(folder, native.header)
        tried.append(path + " (" + origin + ")")
        if os.path.isfile(path):
            return path, tried
    return None, tried


def _not_found(what, tried, hint):
    return LibraryNotFoundError(
        "%s not found; looked in:\n  %s\n%s" % (what, "\n  ".join(tried), hint))


_HINT = ("Build the library (cmake --build build) and set ALGLIBRARY_LIBDIR to the build "
         "folder, or install it with cmake --install.")


def opened(native):
    """The path of one native library, opened (once) and kept open without reading its
    declarations: what a library that depends on it needs to share its state."""
    import cffi

    with lock:
        if native.key not in _opened:
            library, tried = _find_library(native)
            if library is None:
                raise _not_found(native.files[0], tried, _HINT)
            try:
                _opened[native.key] = (library, cffi.FFI().dlopen(library))
            except OSError as e:
                raise _not_found(native.files[0], tried,
                                 "Loading failed: %s\n%s" % (e, _HINT)) from None
        return _opened[native.key][0]


def load(native):
    """(ffi, lib, library path, header path) of one native library."""
    import cffi

    # The library first: when it cannot be loaded, that is the error to report, whatever the
    # header's whereabouts.
    library = opened(native)
    header, header_tried = _find_header(native, library)
    if header is None:
        raise _not_found(native.header, header_tried,
                         "Set ALGLIBRARY_INCLUDEDIR to the folder of " + native.header + ".")
    ffi = cffi.FFI()
    with open(header, encoding="utf-8") as f:
        ffi.cdef(_cdef.header_to_cdef(f.read()))
    lib = ffi.dlopen(library)
    return ffi, lib, library, header


_opened = {}
_loaded = {}


def reset_state():
    """Puts every state of the library back as a new process has it (the
    library's one reset, alg_reset): every slot free, the working state, the
    slots' buffers and filters, the sleep detector and the ratio analyses.
    initAll alone keeps the slots' filters and sample buffers, and reset_sleep
    keeps the detector's filters, so direct calls through ``lib`` would start
    from the end of earlier work."""
    with lock:
        get(ALGLIBRARY)[1].alg_reset()


def get(native):
    """The loaded (ffi, lib, library path, header path), loading it once."""
    with lock:
        if native.key not in _loaded:
            if native is not ALGLIBRARY:
                # Opened first, so that a library depending on it shares its state.
                opened(ALGLIBRARY)
            _loaded[native.key] = load(native)
        return _loaded[native.key]
