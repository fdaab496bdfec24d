/*
 * The conformance suite of alglibrary as a C function, for callers that
 * cannot run the alg-conformance program (the Python package calls it).
 *
 * The suite needs a fresh process: the library's state (slots, filters, the
 * sleep detector) carries over from earlier calls, and the suite's inputs
 * assume the state at load. Call alg_conformance_run once, before any other
 * call into the library.
 */
#ifndef ALG_CONFORMANCE_H
#define ALG_CONFORMANCE_H

/* Self-contained (the Python package reads this header on its own). */
#if defined(_WIN32)
#define ALG_CONFORMANCE_API
#else
#define ALG_CONFORMANCE_API __attribute__((visibility("default")))
#endif
#if defined(__cplusplus)
#define ALG_CONFORMANCE_NOEXCEPT noexcept
#else
#define ALG_CONFORMANCE_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs every native family and compares its outputs with the checked-in
 * digests; the report (one PASS or FAIL line per family, the first difference
 * of a failing one, the overall digest) goes to report, cut to capacity - 1
 * characters and terminated. Returns the number of failing families, 0 when
 * all pass, -1 when the checked-in digests are unusable. */
ALG_CONFORMANCE_API int alg_conformance_run(char *report, int capacity) ALG_CONFORMANCE_NOEXCEPT;
/* The library version this suite belongs to, e.g. "0.2.0". */
ALG_CONFORMANCE_API const char *alg_conformance_version(void) ALG_CONFORMANCE_NOEXCEPT;
/* The overall digest promised for this version (16 hexadecimal digits). */
ALG_CONFORMANCE_API const char *alg_conformance_promise(void) ALG_CONFORMANCE_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
