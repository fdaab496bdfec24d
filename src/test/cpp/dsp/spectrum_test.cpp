// The shared spectrum pieces against the forms the families wrote before
// sharing them: the density of a bin and the windowed transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "alg_algorithm.h"
#include "alg_numeric.h"
#include "dsp/spectrum.h"

namespace {

TEST(Density, EqualsEachFormItReplacesBitForBit) {
    // Moduli over the whole range: subnormal squares, rounding at every scale,
    // overflow to infinity, NaN.
    std::vector<double> m = {0.0, -0.0,   1e-170, 3e-162, 1e-160, 0.1,  1.0,
                             3.0, 1234.5, 1e150,  1e154,  1e160,  -2.5, HUGE_VAL};
    uint64_t seed = 99;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The top 52 bits over 2^52 give a fraction in [0, 1), so the mantissa lies in [1, 2)
        // without rounding.
        const double mantissa = 1.0 + static_cast<double>(seed >> 12) / 4503599627370496.0;
        // Exponents run from -550 to 549: 2^-550 squares to 2^-1100, which underflows to zero, and
        // 2^549 to 2^1098, which overflows to infinity.
        m.push_back(std::ldexp(mantissa, static_cast<int>(seed % 1100) - 550));
    }
    for (const double v : m) {
        // The band spectrum, the coherence segments, the sleep spectral step.
        const double band = 2 * (v * v) / 512 / 250.0;
        // 0.00390625 and 0.001953125 are exactly 1/256 and 1/512, so multiplying by them rounds
        // just as dividing does in the band form.
        const double segment = ((v * v + v * v) * 0.00390625) / 250.0;
        const double sleep = ((v * v + v * v) * 0.001953125) / 250;
        ASSERT_EQ(alg::bits_of(alg::dsp::density(v, 512)), alg::bits_of(band)) << v;
        ASSERT_EQ(alg::bits_of(alg::dsp::density(v, 512)), alg::bits_of(sleep)) << v;
        ASSERT_EQ(alg::bits_of(alg::dsp::density(v, 256)), alg::bits_of(segment)) << v;
    }
    // NaN stays out of the loop because its sign and payload bits could differ between the forms;
    // only being NaN is required.
    EXPECT_TRUE(std::isnan(alg::dsp::density(std::nan(""), 512)));
}

TEST(WindowedModuli, IsKfftOfTheWindowedSignal) {
    for (int log2n : {8, 9}) {
        const int n = 1 << log2n;
        const auto size = static_cast<size_t>(n);
        std::vector<double> x(size), w(size), pr(size), pi(size, 0.0), fr(size), fi(size);
        for (size_t i = 0; i < size; ++i) {
            x[i] = std::sin(0.37 * static_cast<double>(i)) * 40 + static_cast<double>(i % 7);
            w[i] = 0.5 + 0.5 * std::cos(static_cast<double>(i));
        }
        for (const double gain : {alg::dsp::kWindowGain, alg::dsp::kWindowGainSingle}) {
            // The grouping matters: x * (w * gain) could round differently in the last bit.
            for (size_t i = 0; i < size; ++i) pr[i] = (x[i] * w[i]) * gain;
            // The signal is real, so the imaginary input must be zero again for each gain,
            // whatever the previous kfft call left there.
            std::fill(pi.begin(), pi.end(), 0.0);
            kfft(pr.data(), pi.data(), n, log2n, fr.data(), fi.data());
            std::vector<double> re(size), im(size), mod(size);
            alg::dsp::windowed_moduli(*alg::dsp::fft_plan(log2n), x.data(), w.data(), gain,
                                      re.data(), im.data(), mod.data(), n);
            // By now kfft has replaced the windowed input in pr with the moduli. Comparing bytes
            // also tells 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(mod.data(), pr.data(), size * sizeof(double)), 0) << n;
            EXPECT_EQ(std::memcmp(re.data(), fr.data(), size * sizeof(double)), 0) << n;
            EXPECT_EQ(std::memcmp(im.data(), fi.data(), size * sizeof(double)), 0) << n;
        }
    }
}

}  // namespace
