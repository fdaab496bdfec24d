"""The header-to-cdef preprocessor, and the declarations of the real header."""

import re
import shutil
import subprocess

import cffi
import pytest

from alglibrary._cdef import HeaderError, header_to_cdef


def tokens(text):
    return re.findall(r"\w+|[^\w\s]", text)


CASES = [
    ("visibility macro chosen by platform",
     """#if defined(_WIN32)
        #define API __declspec(dllexport)
        #else
        #define API __attribute__((visibility("default")))
        #endif
        API int f(int x);
        extern API double g[4];""",
     "int f(int x); extern double g[4];"),
    ("C++ guards, include guard, includes",
     """#ifndef H
        #define H
        #include <stddef.h>
        #ifdef __cplusplus
        extern "C" {
        #endif
        size_t n(void);
        #ifdef __cplusplus
        }
        #endif
        #endif""",
     "size_t n(void);"),
    ("a noexcept macro empty in C, comments",
     """/* a comment with #if inside */
        #ifdef __cplusplus
        #define NOEXCEPT noexcept
        #else
        #define NOEXCEPT
        #endif
        void h(void) NOEXCEPT; // trailing comment""",
     "void h(void);"),
    ("integer constants kept and expanded in array sizes",
     """#define N 29
        #define ROWS (2)
        #define NAME "text"
        void p(const double (*in)[N], double out[ROWS][N]);""",
     "#define N 29 #define ROWS 2 void p(const double (*in)[29], double out[(2)][29]);"),
    ("function-like attribute macro and continued lines",
     """#define DEPRECATED(msg) \\
            __attribute__((deprecated(msg)))
        DEPRECATED("old") int old(void);""",
     "int old(void);"),
    ("#elif chains and nested inactive branches",
     """#define LEVEL 2
        #if LEVEL == 1 || 010 != 8
        extern int one;
        #elif LEVEL == 2 && !defined(NOPE)
        extern int two;
        #if 0
        extern int never;
        #endif
        #else
        extern int other;
        #endif""",
     "#define LEVEL 2 extern int two;"),
    ("an unguarded linkage block",
     """extern "C" {
        int k(void);
        }""",
     "int k(void);"),
]


@pytest.mark.parametrize("text,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_preprocessor(text, expected):
    out = header_to_cdef(text)
    assert tokens(out) == tokens(expected)
    cffi.FFI().cdef(out)  # and cffi accepts it


@pytest.mark.parametrize("text", ["#if 1\nint x;", "#endif", "#error no", "/* open",
                                  "#if 08\n#endif", "#if X(\n#endif"])
def test_malformed_headers_refused(text):
    with pytest.raises(HeaderError):
        header_to_cdef(text)


def test_every_exported_c_symbol_is_declared():
    """Each C symbol in the library's dynamic symbol table (the JNI entries
    aside) is reachable through lib: the header covers the whole interface."""
    import alglibrary

    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) not installed")
    out = subprocess.run([nm, "-D", "--defined-only", alglibrary.library_path], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if len(line.split()) == 3}
    c_names = sorted(n for n in names if re.match(r"^[A-Za-z]\w*$", n) and not n.startswith(
        "Java_") and not n.startswith("JNI_"))
    assert len(c_names) > 100
    missing = [n for n in c_names if not hasattr(alglibrary.lib, n)]
    assert missing == []
