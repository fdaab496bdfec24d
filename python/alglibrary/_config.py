# Folders of the installed native library and headers, relative to this
# package. `cmake --install` replaces this file with the installed locations;
# None means: not installed by CMake (see _native for the search order).
LIBDIR = None
INCLUDEDIR = None
