// x^0.5 and the transform's angle against MPFR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/cr_math.h"
#include "math/mpfr_reference.h"

namespace {

// Holds alg::math::pow_half and kfft_angle to the exact bits MPFR gives, computed at run time
// rather than stored. mpfr_pow_half is the reference for the first: x and 0.5 both fit in 53 bits,
// so mpfr_pow rounds just once, to nearest. The angle table is rebuilt from a 200-bit theta
// rounded to 53 bits at the cosine and sine.
double mpfr_pow_half(double x) {
    Mpfr a(53), half(53), y(53);
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    mpfr_set_d(half.get(), 0.5, MPFR_RNDN);
    mpfr_pow(y.get(), a.get(), half.get(), MPFR_RNDN);
    return mpfr_get_d(y.get(), MPFR_RNDN);
}

// MPFR's pow follows C's special cases: +0 for -0, +inf for -inf, NaN below 0.
TEST(PowHalf, SpecialValuesAsCsPow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {0.0, -0.0, inf, -inf, 0x1p-1074, -0x1p-1074, -1.0, nan}) {
        const double want = mpfr_pow_half(x), got = alg::math::pow_half(x);
        // A NaN has many bit patterns, so only its kind is checked. Other results are compared by
        // bits, since == would let -0 pass for +0.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << x;
        } else {
            EXPECT_EQ(bits_of(got), bits_of(want)) << x;
        }
    }
    EXPECT_EQ(bits_of(alg::math::pow_half(-0.0)), bits_of(0.0)) << "+0, unlike sqrt(-0)";
}

TEST(PowHalf, AgreesWithMpfrOverEveryBinade) {
    const uint64_t n = std::max<uint64_t>(inputs_in_ci() / 20, 100);
    Random rng(5);
    uint64_t bad = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const double x = double_of(rng.next() & 0x7fefffffffffffffu);  // positive finite
        // bad++ runs only on a mismatch, so every mismatch is counted for the final check but just
        // the first five are printed.
        if (bits_of(alg::math::pow_half(x)) != bits_of(mpfr_pow_half(x)) && bad++ < 5)
            ADD_FAILURE() << std::hexfloat << x;
    }
    // 331^2 / 2: a variance of the pipeline's tests where one platform pow misses.
    EXPECT_EQ(bits_of(alg::math::pow_half(54780.5)), bits_of(mpfr_pow_half(54780.5)));
    EXPECT_EQ(bad, 0u);
    mpfr_free_cache();
}

TEST(KfftAngle, TableIsCorrectlyRoundedCosAndSin) {
    Mpfr theta(200), c(53), s(53);
    for (int k = 1; k <= 30; ++k) {
        // The reference starts from the double nearest 6.283185306, not from a full-precision
        // 2*pi, which would change the expected bits. Dividing by 2^k is exact: k = 1 gives half
        // that double.
        mpfr_set_d(theta.get(), 6.283185306, MPFR_RNDN);
        mpfr_div_2ui(theta.get(), theta.get(), static_cast<unsigned long>(k), MPFR_RNDN);
        mpfr_cos(c.get(), theta.get(), MPFR_RNDN);
        mpfr_sin(s.get(), theta.get(), MPFR_RNDN);
        double cos_theta = 0, sin_theta = 0;
        alg::math::kfft_angle(k, &cos_theta, &sin_theta);
        EXPECT_EQ(bits_of(cos_theta), bits_of(mpfr_get_d(c.get(), MPFR_RNDN))) << k;
        EXPECT_EQ(bits_of(sin_theta), bits_of(mpfr_get_d(s.get(), MPFR_RNDN))) << k;
    }
    // Outside 1 to 30 the angle must come back as zero. The outputs start at 0 and 1, the opposite
    // of what is expected, so a call that wrote nothing would fail.
    for (int k : {0, 31, -1}) {
        double cos_theta = 0, sin_theta = 1;
        alg::math::kfft_angle(k, &cos_theta, &sin_theta);
        EXPECT_EQ(cos_theta, 1.0) << k;
        EXPECT_EQ(sin_theta, 0.0) << k;
    }
    mpfr_free_cache();
}

}  // namespace
