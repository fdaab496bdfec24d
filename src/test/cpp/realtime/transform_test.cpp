// Transform, window table, windowed spectrum and band powers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/fft.h"
#include "math/cr_math.h"
#include "realtime/realtime_internal.h"
#include "realtime_fixtures.h"
#include "support/every_width.h"

namespace {

using namespace rt_test;

struct Transform {
    std::vector<double> pr, pi, fr, fi;
};

Transform transform(const std::vector<double> &x) {
    const int n = static_cast<int>(x.size());
    int k = 0;
    while ((1 << k) < n) ++k;
    Transform t{x, std::vector<double>(x.size(), 0.0), std::vector<double>(x.size()),
                std::vector<double>(x.size())};
    kfft(t.pr.data(), t.pi.data(), n, k, t.fr.data(), t.fi.data());
    return t;
}

// The transform written out as one routine: bit-reversed copy, the twiddle
// table by the recurrence in pr/pi, the pairs, then every stage reading W^(m j)
// from the table, and the moduli into pr. Only W^1 is taken from the library.
void literal_kfft(double *pr, double *pi, int n, int k, double *fr, double *fi) {
    for (int it = 0; it < n; ++it) {
        int m = it, is = 0;
        for (int i = 0; i < k; ++i) {
            const int j = m / 2;
            is = 2 * is + (m - 2 * j);
            m = j;
        }
        fr[it] = pr[is];
        fi[it] = pi[is];
    }
    pr[0] = 1.0;
    pi[0] = 0.0;
    alg::dsp::first_twiddle(n, &pr[1], &pi[1]);
    for (int i = 2; i < n; ++i) {
        const double p = pr[i - 1] * pr[1], q = pi[i - 1] * pi[1];
        const double s = (pr[i - 1] + pi[i - 1]) * (pr[1] + pi[1]);
        pr[i] = p - q;
        pi[i] = (s - p) - q;
    }
    for (int it = 0; it <= n - 2; it += 2) {
        const double vr = fr[it], vi = fi[it];
        fr[it] = vr + fr[it + 1];
        fr[it + 1] = vr - fr[it + 1];
        fi[it] = vi + fi[it + 1];
        fi[it + 1] = vi - fi[it + 1];
    }
    int m = n / 2, nv = 2;
    for (int stage = 0; stage < k - 1; ++stage) {
        m = m / 2;
        nv = 2 * nv;
        const int h = nv / 2;
        for (int it = 0; it <= (m - 1) * nv; it += nv)
            for (int j = 0; j < h; ++j) {
                const double wr = pr[m * j], wi = pi[m * j];
                const int u = it + j, l = it + j + h;
                const double p = wr * fr[l], q = wi * fi[l], s = (wr + wi) * (fr[l] + fi[l]);
                const double poddr = p - q, poddi = (s - p) - q;
                fr[l] = fr[u] - poddr;
                fi[l] = fi[u] - poddi;
                fr[u] = fr[u] + poddr;
                fi[u] = fi[u] + poddi;
            }
    }
    for (int i = 0; i < n; ++i) pr[i] = std::sqrt(fr[i] * fr[i] + fi[i] * fi[i]);
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Kfft, EveryOutputMatchesTheLiteralTransformBitForBit) {
    // Planned sizes (256, 512) and unplanned ones, complex input with
    // negative zeros, and what is left in all four arrays.
    for (int k = 1; k <= 11; ++k) {
        const int n = 1 << k;
        const auto size = static_cast<size_t>(n);
        std::vector<double> re = eeg_like(n, 11u + static_cast<unsigned>(k)),
                            im = eeg_like(n, 29u + static_cast<unsigned>(k));
        re[0] = -0.0;
        im[size - 1] = -0.0;
        Transform lib{re, im, std::vector<double>(size), std::vector<double>(size)};
        Transform lit = lib;
        kfft(lib.pr.data(), lib.pi.data(), n, k, lib.fr.data(), lib.fi.data());
        literal_kfft(lit.pr.data(), lit.pi.data(), n, k, lit.fr.data(), lit.fi.data());
        EXPECT_TRUE(same_bits(lib.pr, lit.pr)) << "moduli, n " << n;
        EXPECT_TRUE(same_bits(lib.pi, lit.pi)) << "twiddles, n " << n;
        EXPECT_TRUE(same_bits(lib.fr, lit.fr)) << "real bins, n " << n;
        EXPECT_TRUE(same_bits(lib.fi, lit.fi)) << "imaginary bins, n " << n;
    }
}

TEST(Kfft, PartialTransformsKeepTheBinsTheyPromise) {
    // The internal entry with fewer bins, against the full exported transform.
    for (int k : {8, 9}) {
        const int n = 1 << k;
        const auto size = static_cast<size_t>(n);
        const std::vector<double> x = eeg_like(n, 5);
        const Transform full = transform(x);
        for (int bins : {0, 1, 94, n / 2, n / 2 + 1, n}) {
            std::vector<double> fr(size), fi(size), mod(size);
            alg::dsp::fft(*alg::dsp::fft_plan(k), x.data(), nullptr, fr.data(), fi.data(), bins);
            alg::dsp::moduli(fr.data(), fi.data(), mod.data(), bins);
            const auto b = static_cast<size_t>(bins) * sizeof(double);
            EXPECT_EQ(std::memcmp(mod.data(), full.pr.data(), b), 0) << n << " " << bins;
            EXPECT_EQ(std::memcmp(fr.data(), full.fr.data(), b), 0) << n << " " << bins;
            EXPECT_EQ(std::memcmp(fi.data(), full.fi.data(), b), 0) << n << " " << bins;
        }
    }
}

// The transforms at each vector width the processor has.
class SideBySide : public widths::EveryWidth {};
ALG_INSTANTIATE_EVERY_WIDTH(SideBySide);

TEST_P(SideBySide, TransformsEqualTheLiteralOneAtATime) {
    // One to five real inputs at once (one lane, two, four, four and one), each
    // different, some with awkward values, against the literal transform of
    // each alone, for bin counts on both sides of every pruned stage.
    for (int k : {8, 9}) {
        const int n = 1 << k;
        const auto size = static_cast<size_t>(n);
        std::vector<std::vector<double>> x, expected;
        for (int l = 0; l < 5; ++l) {
            std::vector<double> v = eeg_like(n, 11 + static_cast<uint32_t>(l), 5.0 + 40 * l);
            if (l == 1) v[3] = -0.0, v[size / 2] = 1e300, v[7] = 4e-320;
            if (l == 3) v[size - 1] = std::nan("");
            if (l == 4) v.assign(size, -0.0);
            std::vector<double> pr = v, pi(size, 0.0), fr(size), fi(size);
            literal_kfft(pr.data(), pi.data(), n, k, fr.data(), fi.data());
            x.push_back(v);
            expected.push_back(pr);
        }
        for (int count = 1; count <= 5; ++count)
            for (int bins : {0, 1, 93, 105, n / 4, n / 4 + 1, n / 2, n / 2 + 1, n}) {
                std::vector<std::vector<double>> mod(5, std::vector<double>(size, -1.0));
                const double *in[5];
                double *out[5];
                for (int l = 0; l < 5; ++l) in[l] = x[static_cast<size_t>(l)].data();
                for (int l = 0; l < 5; ++l) out[l] = mod[static_cast<size_t>(l)].data();
                alg::dsp::real_moduli(*alg::dsp::fft_plan(k), in, out, count, bins);
                for (size_t l = 0; l < 5; ++l) {
                    const auto written =
                        static_cast<int>(l) < count ? static_cast<size_t>(bins) : 0;
                    EXPECT_EQ(std::memcmp(mod[l].data(), expected[l].data(), written * 8), 0)
                        << "n " << n << ", " << count << " inputs, " << bins << " bins, lane " << l
                        << ", " << width_name();
                    // Nothing written beyond the bins asked for, nor for an input not given.
                    if (written < size) {
                        EXPECT_EQ(mod[l][written], -1.0) << count << " " << bins << " " << l;
                    }
                }
            }
        // Lanes first..first+count-1 of four inputs side by side, the others
        // holding other inputs: each output is its own lane's.
        for (int first = 0; first < 4; ++first)
            for (int count = 1; first + count <= 4; ++count) {
                alg::dsp::LaneInputs lanes;
                for (int l = 0; l < 4; ++l)
                    for (size_t i = 0; i < size; ++i)
                        lanes.value[i][l] = x[static_cast<size_t>(l + 1)][i];
                std::vector<std::vector<double>> mod(4, std::vector<double>(size, -1.0));
                double *out[4];
                for (int l = 0; l < 4; ++l) out[l] = mod[static_cast<size_t>(l)].data();
                alg::dsp::real_moduli(*alg::dsp::fft_plan(k), lanes, first, count, out, 105);
                for (int l = 0; l < count; ++l)
                    EXPECT_EQ(
                        std::memcmp(mod[static_cast<size_t>(l)].data(),
                                    expected[static_cast<size_t>(first + l + 1)].data(), 105 * 8),
                        0)
                        << "n " << n << ", lanes from " << first << ", " << count
                        << " of them, output " << l << ", " << width_name();
            }
    }
}

TEST(Kfft, ImpulseAndConstantClosedForms) {
    for (int n : {2, 256, 512}) {
        std::vector<double> impulse(static_cast<size_t>(n), 0.0);
        impulse[0] = 1.0;
        const Transform t = transform(impulse);
        for (int m = 0; m < n; ++m) ASSERT_EQ(t.pr[static_cast<size_t>(m)], 1.0) << n << " " << m;

        const Transform c = transform(std::vector<double>(static_cast<size_t>(n), 1.0));
        EXPECT_EQ(c.pr[0], n);
        for (int m = 1; m < n; ++m) ASSERT_NEAR(c.pr[static_cast<size_t>(m)], 0.0, 1e-12 * n);
        // pi is left holding the twiddle table's imaginary parts: -sin of the
        // angle, correctly rounded (the angle table is checked against MPFR).
        int k = 0;
        while ((1 << k) < n) ++k;
        double cos_theta, sin_theta;
        alg::math::kfft_angle(k, &cos_theta, &sin_theta);
        EXPECT_EQ(c.pi[0], 0.0);
        EXPECT_EQ(c.pi[1], -sin_theta);
    }
}

// The bound of dsp/fft.h on |kfft's bin - the exact DFT|, relative to sum |x|:
// the cut angle (2 pi - 6.283185306) turns the factor of every input-to-bin path
// by at most ((k - 2) / 2 + 1 / n) of it; the roundings of the transform add
// below 6e-12, and the direct sum below (n terms with the platform's cos and
// sin) below 1e-13.
double dft_deviation_bound(int n, int k) {
    const double angle_cut = 2 * kPi - 6.283185306;
    return ((k - 2) / 2.0 + 1.0 / n) * angle_cut + 6e-12 + 1e-13;
}

TEST(Kfft, MatchesADirectTransformAndRealSymmetry) {
    for (int k : {8, 9}) {
        const int n = 1 << k;
        const std::vector<double> x = eeg_like(n, 7);
        const Transform t = transform(x);
        double sum_abs = 0.0;
        for (double v : x) sum_abs += std::fabs(v);
        const double tolerance = dft_deviation_bound(n, k) * sum_abs;
        for (int m = 0; m < n; ++m) {
            double re = 0.0, im = 0.0;  // direct sum with exact twiddles
            for (int i = 0; i < n; ++i) {
                const double a = 2 * kPi * static_cast<double>((static_cast<long>(i) * m) % n) / n;
                re += x[static_cast<size_t>(i)] * std::cos(a);
                im -= x[static_cast<size_t>(i)] * std::sin(a);
            }
            const size_t sm = static_cast<size_t>(m);
            ASSERT_NEAR(t.fr[sm], re, tolerance) << n << " bin " << m;
            ASSERT_NEAR(t.fi[sm], im, tolerance) << n << " bin " << m;
            ASSERT_NEAR(t.pr[sm], std::sqrt(re * re + im * im), tolerance);
            // Real input: |X_(n-m)| = |X_m|, each within the bound of its value.
            if (m > 0) {
                ASSERT_NEAR(t.pr[sm], t.pr[static_cast<size_t>(n - m)], 2 * tolerance);
            }
        }
    }
}

TEST(Window, EveryValueIsTheFormulaRoundedToSixDecimals) {
    for (int i = 0; i < 512; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", 0.54 - 0.46 * std::cos(2 * kPi * i / 511));
        ASSERT_EQ(window[i], std::strtod(text, nullptr)) << i;
        ASSERT_EQ(window[i], window[511 - i]) << i;
    }
    EXPECT_EQ(window[0], 0.08);
    EXPECT_EQ(window[1], 0.080035);
    EXPECT_EQ(window[255], 0.999991);
}

TEST(AlgFft, ChannelsAreIndependent) {
    double data[2][512], swapped[2][512], feat[2][512], feat_swapped[2][512];
    const std::vector<double> a = eeg_like(512, 1), b = eeg_like(512, 2);
    std::memcpy(data[0], a.data(), sizeof data[0]);
    std::memcpy(data[1], b.data(), sizeof data[1]);
    std::memcpy(swapped[0], b.data(), sizeof swapped[0]);
    std::memcpy(swapped[1], a.data(), sizeof swapped[1]);
    alg_fft(data, feat);
    alg_fft(swapped, feat_swapped);
    EXPECT_EQ(std::memcmp(feat[0], feat_swapped[1], sizeof feat[0]), 0);
    EXPECT_EQ(std::memcmp(feat[1], feat_swapped[0], sizeof feat[1]), 0);
    // A windowed unit impulse at the centre: every modulus is 0.999991 * 1.586.
    double impulse[2][512] = {};
    impulse[0][256] = impulse[1][256] = 1.0;
    alg_fft(impulse, feat);
    for (int k = 0; k < 512; ++k) ASSERT_EQ(feat[1][k], 0.999991 * 1.586) << k;
}

TEST(Bands, OneBasedIndicesForNfft512) {
    cfg_time_step.nfft = 512;
    const int expected[10][2] = {{3, 9},   {9, 17},  {17, 28}, {17, 21}, {21, 28},
                                 {28, 32}, {28, 77}, {42, 77}, {77, 93}, {28, 46}};
    int band_index[10][2];
    cfg_pxx_range(band_index);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(band_index[i][0], expected[i][0]) << "band " << i;
        EXPECT_EQ(band_index[i][1], expected[i][1]) << "band " << i;
    }
}

TEST(Bands, FlatDensityGivesBinCounts) {
    cfg_time_step.nfft = 512;
    double psd[2][512];
    for (int k = 0; k < 512; ++k) {
        psd[0][k] = 1.0;
        psd[1][k] = 2.0;
    }
    double pa[10][2], pr[10][2], la[10][2], lr[10][2];
    alg_spectrum(psd, pa, pr, la, lr);
    const int bins[10] = {7, 9, 12, 5, 8, 5, 50, 36, 17, 19};
    const double total = 7 + 9 + 12 + 50 + 17;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(pa[i][0], 0.48828125 * bins[i]) << i;  // 250 / 512 Hz per bin
        EXPECT_EQ(pa[i][1], 0.48828125 * 2 * bins[i]) << i;
        EXPECT_NEAR(pr[i][0], 100.0 * bins[i] / total, 1e-12) << i;
        EXPECT_NEAR(pr[i][1], 100.0 * bins[i] / total, 1e-12) << i;
        EXPECT_NEAR(la[i][1], std::log10(2.0 * bins[i]) / bins[i], 1e-15) << i;
    }
}

// Band powers of a sine of amplitude 10 on both channels through the windowed
// transform, the one-sided density and the band sums.
void sine_bands(double hz, double (*pa)[2], double (*pr)[2]) {
    cfg_time_step.nfft = 512;
    const std::vector<double> x = sine(512, hz, 10.0, 0.3);
    double data[2][512], feat[2][512], psd[2][512], la[10][2], lr[10][2];
    std::memcpy(data[0], x.data(), sizeof data[0]);
    std::memcpy(data[1], x.data(), sizeof data[1]);
    alg_fft(data, feat);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k) psd[c][k] = 2 * feat[c][k] * feat[c][k] / 512 / 250;
    alg_spectrum(psd, pa, pr, la, lr);
}

TEST(Bands, SinePowerLandsInItsBands) {
    double pa[10][2], pr[10][2];
    sine_bands(10.0, pa, pr);
    EXPECT_NEAR(pa[2][0], 50.0, 0.5);  // alpha: the sine's power, 10^2 / 2
    EXPECT_NEAR(pa[2][1], 50.0, 0.5);
    EXPECT_NEAR(pa[4][0], 50.0, 1.0);  // 10-13 Hz: the lobe's lower edge falls in 8-10 Hz
    EXPECT_GT(pr[2][0], 99.0);
    sine_bands(40.0, pa, pr);
    EXPECT_NEAR(pa[8][0], 50.0, 0.5);  // gamma
}

}  // namespace
