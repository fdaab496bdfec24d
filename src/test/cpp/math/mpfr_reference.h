// MPFR as the reference for the correctly rounded functions, and the inputs
// the tests draw.
#ifndef ALG_TEST_MATH_MPFR_REFERENCE_H
#define ALG_TEST_MATH_MPFR_REFERENCE_H

#include <mpfr.h>

#include <cstdint>
#include <cstdlib>

#include "alg_numeric.h"
#include "math/random_bits.h"

using alg::bits_of;
using alg::double_of;

// An MPFR number that frees itself.
class Mpfr {
  public:
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v_, precision); }
    ~Mpfr() { mpfr_clear(v_); }
    Mpfr(const Mpfr &) = delete;
    Mpfr &operator=(const Mpfr &) = delete;
    mpfr_ptr get() { return v_; }

  private:
    mpfr_t v_;
};

// f(x) correctly rounded to a double by MPFR (f one of mpfr_log10, mpfr_sqrt, ...).
template <class F>
double mpfr_rounded(F f, double x) {
    Mpfr a(53), y(53);
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    f(y.get(), a.get(), MPFR_RNDN);
    return mpfr_get_d(y.get(), MPFR_RNDN);
}

inline double mpfr_log10_rounded(double x) { return mpfr_rounded(mpfr_log10, x); }

// An environment count, or the default when unset.
inline uint64_t count_from_env(const char *name, uint64_t fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : fallback;
}

// How many inputs the sweeps draw: ALG_MATH_TEST_INPUTS, ten million by default.
inline uint64_t inputs_in_ci() { return count_from_env("ALG_MATH_TEST_INPUTS", 10000000); }

#endif
