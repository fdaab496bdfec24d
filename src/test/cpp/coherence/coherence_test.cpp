// Inter-channel coherence: the stored window, the segment transform, the Welch
// spectra against a plain DFT and against the literal two-transform form, and
// the coherence of known channel pairs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "alg_algorithm.h"

namespace {

constexpr int kBins = 129;
const double kPi = std::acos(-1.0);
const double kGain = static_cast<double>(1.586f);  // the window gain in single precision

// Deterministic noise in [-0.5, 0.5): mt19937's sequence is fixed by the standard.
std::vector<double> noise(uint32_t seed, int n) {
    std::mt19937 gen(seed);
    std::vector<double> v(static_cast<size_t>(n));
    for (double &x : v) x = static_cast<double>(gen()) / 4294967296.0 - 0.5;
    return v;
}

// A 512-sample channel: a 10 Hz and a 23 Hz sine plus noise.
std::vector<double> channel(uint32_t seed) {
    std::vector<double> v = noise(seed, 512);
    for (int t = 0; t < 512; ++t)
        v[static_cast<size_t>(t)] +=
            3.0 * std::sin(2.0 * kPi * 10.0 * t / 250.0) + std::cos(2.0 * kPi * 23.0 * t / 250.0);
    return v;
}

// A second channel sharing part of the first one, plus its own noise.
std::vector<double> related(const std::vector<double> &x, uint32_t seed) {
    std::vector<double> y = noise(seed, 512);
    for (size_t t = 0; t < 512; ++t) y[t] = 0.7 * x[t] + y[t];
    return y;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double max_of(const double *v, int n) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(v[i]));
    return m;
}

// ---- window ---------------------------------------------------------------

TEST(CoherenceWindow, StoredValuesAndSymmetry) {
    EXPECT_EQ(coherenceWindow[0], 0.08);
    EXPECT_EQ(coherenceWindow[255], 0.08);
    EXPECT_EQ(coherenceWindow[1], 0.0801396320901791);
    EXPECT_EQ(coherenceWindow[127], 0.999965090652822);
    EXPECT_EQ(coherenceWindow[128], 0.999965090652822);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(coherenceWindow[i], coherenceWindow[255 - i]) << i;
}

// Each entry is the double nearest to the exact window value rounded to 15
// significant digits. The exact value comes from long double arithmetic,
// which is precise enough for all 256 roundings.
TEST(CoherenceWindow, EachEntryIsTheFifteenDigitRoundingOfTheExactValue) {
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double is too short for the exact values";
    // Emulators such as Valgrind run long double arithmetic in double precision.
    volatile long double one = 1.0L;
    if (one + LDBL_EPSILON == one) GTEST_SKIP() << "long double arithmetic is not extended here";
    const long double pi = std::acos(-1.0L);
    int differs_from_double_formula = 0;
    for (int i = 0; i < 256; ++i) {
        const long double exact = 0.54L - 0.46L * std::cos(2.0L * pi * i / 255.0L);
        char text[64];
        std::snprintf(text, sizeof text, "%.15Lg", exact);
        EXPECT_EQ(coherenceWindow[i], std::strtod(text, nullptr)) << i << ": " << text;

        const double formula = 0.54 - 0.46 * std::cos(2.0 * kPi * i / 255.0);
        EXPECT_LE(std::fabs(coherenceWindow[i] - formula), 6.4e-16) << i;
        if (coherenceWindow[i] != formula) ++differs_from_double_formula;
    }
    // Why the table is stored: the window evaluated in double differs in most entries.
    EXPECT_GT(differs_from_double_formula, 128);
}

// ---- segment transform --------------------------------------------------------

TEST(SegmentTransform, KfftSIsKfft) {
    const std::vector<double> x = noise(7, 256);
    double pr1[256], pi1[256], fr1[256], fi1[256], pr2[256], pi2[256], fr2[256], fi2[256];
    for (int i = 0; i < 256; ++i) {
        pr1[i] = pr2[i] = x[static_cast<size_t>(i)];
        pi1[i] = pi2[i] = 0.25 * x[static_cast<size_t>(255 - i)];
    }
    kfft(pr1, pi1, 256, 8, fr1, fi1);
    kfft_s(pr2, pi2, 256, 8, fr2, fi2);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(same_bits(pr1[i], pr2[i]) && same_bits(pi1[i], pi2[i]) &&
                    same_bits(fr1[i], fr2[i]) && same_bits(fi1[i], fi2[i]))
            << i;
    }
}

// The window gain is 1.586 held in single precision; each sample is windowed,
// then scaled, and transformed from an all-zero imaginary part.
TEST(SegmentTransform, IsTheWindowedKfftOfTheSegment) {
    ASSERT_EQ(kGain, 1.5859999656677246);
    const std::vector<double> x = noise(11, 256);

    double pr[256], pi[256], fr[256], fi[256];
    for (int i = 0; i < 256; ++i) {
        pr[i] = (x[static_cast<size_t>(i)] * coherenceWindow[i]) * kGain;
        pi[i] = 0.0;
    }
    kfft(pr, pi, 256, 8, fr, fi);

    double mod_s[256], mod_c[256], cfr[256], cfi[256];
    for (int i = 0; i < 256; ++i) mod_s[i] = mod_c[i] = x[static_cast<size_t>(i)];
    alg_fft_s(mod_s);
    alg_fft_cpsd(mod_c, cfr, cfi);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(same_bits(mod_s[i], pr[i])) << i;
        ASSERT_TRUE(same_bits(mod_c[i], pr[i])) << i;
        ASSERT_TRUE(same_bits(cfr[i], fr[i]) && same_bits(cfi[i], fi[i])) << i;
    }
}

// ---- Welch spectra against a plain DFT ----------------------------------------

using Spectrum = std::vector<std::complex<double>>;

// Bins 0..128 of the windowed 256-point DFT of segment s, with the exact 2*pi.
Spectrum plain_dft(const std::vector<double> &x, int s) {
    Spectrum X(kBins);
    for (int m = 0; m < kBins; ++m) {
        std::complex<double> sum = 0.0;
        for (int t = 0; t < 256; ++t) {
            const double w = 0.54 - 0.46 * std::cos(2.0 * kPi * t / 255.0);
            const double v = x[static_cast<size_t>(128 * s + t)] * w * kGain;
            sum += v * std::polar(1.0, -2.0 * kPi * ((t * m) % 256) / 256.0);
        }
        X[static_cast<size_t>(m)] = sum;
    }
    return X;
}

// Segment average of 2 X conj(Y) / (256 * 250), halved at bins 0 and 128.
Spectrum plain_cross(const std::vector<double> &x, const std::vector<double> &y) {
    Spectrum P(kBins);
    for (int s = 0; s < 3; ++s) {
        const Spectrum X = plain_dft(x, s), Y = plain_dft(y, s);
        for (size_t m = 0; m < kBins; ++m) P[m] += 2.0 * X[m] * std::conj(Y[m]) / (256.0 * 250.0);
    }
    for (size_t m = 0; m < kBins; ++m) P[m] /= (m == 0 || m == 128) ? 6.0 : 3.0;
    return P;
}

// The transform's twiddle constant 6.283185306 is about 1.2e-9 short of 2*pi,
// which turns phases by up to about 1.2e-9 rad over 256 points: the spectra
// then agree with the exact DFT within 1e-8 of their largest bin (the twiddle
// recurrence adds only about 1e-14).
constexpr double kDftTolerance = 1e-8;

TEST(WelchSpectra, MatchAPlainDft) {
    const std::vector<double> x = channel(21), y = related(x, 22);
    double Pxx[kBins], Pxy[kBins];
    pwelch_fun(x.data(), Pxx);
    cpsd_fun(x.data(), y.data(), Pxy);
    const Spectrum ref_xx = plain_cross(x, x), ref_xy = plain_cross(x, y);

    double ref_pxx[kBins], ref_pxy[kBins];
    for (size_t m = 0; m < kBins; ++m) {
        ref_pxx[m] = ref_xx[m].real();
        ref_pxy[m] = std::abs(ref_xy[m]);
    }
    const double scale_xx = max_of(ref_pxx, kBins), scale_xy = max_of(ref_pxy, kBins);
    for (int m = 0; m < kBins; ++m) {
        EXPECT_NEAR(Pxx[m], ref_pxx[m], kDftTolerance * scale_xx) << "bin " << m;
        EXPECT_NEAR(Pxy[m], ref_pxy[m], kDftTolerance * scale_xy) << "bin " << m;
    }
    // The fixture's 10 Hz sine peaks near bin 10 (9.77 Hz).
    EXPECT_EQ(ref_pxx[10], scale_xx);
}

// ---- the literal form: every segment transformed again for each spectrum ---------

void literal_pwelch(const double *x, double *Pxx) {
    double pxx[kBins][3];
    for (int i = 0; i < 3; ++i) {
        double dat[256];
        for (int j = 0; j < 256; ++j) dat[j] = x[128 * i + j];
        alg_fft_s(dat);
        for (int j = 0; j < 256; ++j)
            dat[j] = ((dat[j] * dat[j] + dat[j] * dat[j]) * 0.00390625) / 250.0;
        dat[0] = dat[0] / 2.0;
        dat[128] = dat[128] / 2.0;
        for (int j = 0; j < kBins; ++j) pxx[j][i] = dat[j];
    }
    for (int j = 0; j < kBins; ++j) Pxx[j] = ((pxx[j][0] + pxx[j][1]) + pxx[j][2]) / 3.0;
}

void literal_cpsd(const double *x, const double *y, double *Pxy) {
    double pxy_r[kBins][3], pxy_i[kBins][3];
    for (int i = 0; i < 3; ++i) {
        double dat_x[256], dat_y[256], x_fr[256], x_fi[256], y_fr[256], y_fi[256];
        for (int j = 0; j < 256; ++j) {
            dat_x[j] = x[128 * i + j];
            dat_y[j] = y[128 * i + j];
        }
        alg_fft_cpsd(dat_x, x_fr, x_fi);
        alg_fft_cpsd(dat_y, y_fr, y_fi);
        for (int j = 0; j < kBins; ++j) {
            const double re = x_fr[j] * y_fr[j] + x_fi[j] * y_fi[j];
            const double im = y_fr[j] * x_fi[j] - x_fr[j] * y_fi[j];
            pxy_r[j][i] = ((re + re) * 0.00390625) / 250.0;
            pxy_i[j][i] = ((im + im) * 0.00390625) / 250.0;
        }
        for (int j : {0, 128}) {
            pxy_r[j][i] = pxy_r[j][i] / 2.0;
            pxy_i[j][i] = pxy_i[j][i] / 2.0;
        }
    }
    for (int j = 0; j < kBins; ++j) {
        const double tmp_x = ((pxy_r[j][0] + pxy_r[j][1]) + pxy_r[j][2]) / 3.0;
        const double tmp_y = ((pxy_i[j][0] + pxy_i[j][1]) + pxy_i[j][2]) / 3.0;
        Pxy[j] = std::sqrt(tmp_x * tmp_x + tmp_y * tmp_y);
    }
}

void literal_mscohere(const double *x, const double *y, double *Pxy) {
    double Pxx[kBins], Pyy[kBins];
    literal_pwelch(x, Pxx);
    literal_pwelch(y, Pyy);
    literal_cpsd(x, y, Pxy);
    for (int j = 0; j < kBins; ++j) Pxy[j] = (Pxy[j] * Pxy[j]) / (Pxx[j] * Pyy[j]);
}

energyCoherence literal_bands(const double *P) {
    auto sum = [P](int a, int b) {
        double s = 0.0;
        for (int j = a; j <= b; ++j) s = s + P[j];
        return s;
    };
    return {sum(2, 4) / 3.0, sum(5, 8) * 0.25, sum(9, 13) / 5.0, sum(14, 37) / 24.0,
            sum(38, 46) / 9.0};
}

TEST(WelchSpectra, BitIdenticalToTheLiteralTwoTransformForm) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const std::vector<double> x = channel(seed), y = related(x, seed + 100);
        std::vector<double> both(x);
        both.insert(both.end(), y.begin(), y.end());

        double got[4][kBins], want[4][kBins];
        pwelch_fun(x.data(), got[0]);
        literal_pwelch(x.data(), want[0]);
        cpsd_fun(x.data(), y.data(), got[1]);
        literal_cpsd(x.data(), y.data(), want[1]);
        mscohere_fun(x.data(), y.data(), got[2]);
        literal_mscohere(x.data(), y.data(), want[2]);
        for (int f = 0; f < 3; ++f)
            for (int j = 0; j < kBins; ++j)
                ASSERT_TRUE(same_bits(got[f][j], want[f][j]))
                    << "seed " << seed << " function " << f << " bin " << j;

        const energyCoherence c = get_alg_coherence(both.data(), 512);
        const energyCoherence w = literal_bands(want[2]);
        EXPECT_TRUE(same_bits(c.delta, w.delta) && same_bits(c.theta, w.theta) &&
                    same_bits(c.alpha, w.alpha) && same_bits(c.beta, w.beta) &&
                    same_bits(c.gamma, w.gamma))
            << "seed " << seed;
    }
}

// ---- bands ----------------------------------------------------------------------

// With Pxy[j] = 2^j every band sum is exact: 2^(last+1) - 2^first. A wrong edge
// bin changes it by a power of two.
TEST(BandValues, BinsAndDivisors) {
    double P[kBins];
    for (int j = 0; j < kBins; ++j) P[j] = std::ldexp(1.0, j);
    energyCoherence c;
    freq_coh_cal(P, &c.delta, &c.theta, &c.alpha, &c.beta, &c.gamma);
    struct Case {
        const char *band;
        double got;
        int first, last;
    };
    const Case cases[] = {{"delta", c.delta, 2, 4},
                          {"theta", c.theta, 5, 8},
                          {"alpha", c.alpha, 9, 13},
                          {"beta", c.beta, 14, 37},
                          {"gamma", c.gamma, 38, 46}};
    for (const Case &k : cases) {
        const double sum = std::ldexp(1.0, k.last + 1) - std::ldexp(1.0, k.first);
        EXPECT_EQ(k.got, sum / (k.last - k.first + 1)) << k.band;
    }
}

// ---- coherence of known channel pairs ---------------------------------------------

std::vector<double> bands_of(const energyCoherence &c) {
    return {c.delta, c.theta, c.alpha, c.beta, c.gamma};
}

TEST(Coherence, LinearlyRelatedChannelsGiveOne) {
    const std::vector<double> x = channel(5);
    struct Case {
        const char *name;
        double scale;
    };
    const Case cases[] = {{"identical", 1.0}, {"-2 times", -2.0}, {"0.001 times", 1e-3}};
    for (const Case &k : cases) {
        std::vector<double> in(x);
        for (double v : x) in.push_back(k.scale * v);
        for (double b : bands_of(get_alg_coherence(in.data(), 512)))
            EXPECT_NEAR(b, 1.0, 1e-12) << k.name;
    }
    // len 0: the second channel is the first one.
    for (double b : bands_of(get_alg_coherence(x.data(), 0))) EXPECT_NEAR(b, 1.0, 1e-12) << "len 0";
}

TEST(Coherence, AZeroChannelGivesNaNInEveryBand) {
    const std::vector<double> x = channel(6), zero(512, 0.0);
    const std::vector<double> pairs[][2] = {{x, zero}, {zero, x}, {zero, zero}};
    for (const auto &p : pairs) {
        std::vector<double> in(p[0]);
        in.insert(in.end(), p[1].begin(), p[1].end());
        for (double b : bands_of(get_alg_coherence(in.data(), 512))) EXPECT_TRUE(std::isnan(b));
    }
}

// len 600 with 1200 values: samples 512..599 and 1112..1199 are not read.
TEST(Coherence, SamplesBeyondTheFirst512OfEachChannelAreIgnored) {
    const std::vector<double> x = channel(8), y = related(x, 9);
    std::vector<double> in(1200, 0.0);
    for (size_t t = 0; t < 512; ++t) {
        in[t] = x[t];
        in[600 + t] = y[t];
    }
    const std::vector<double> before = bands_of(get_alg_coherence(in.data(), 600));
    for (size_t t = 512; t < 600; ++t) in[t] = 1e6 * static_cast<double>(t);
    for (size_t t = 1112; t < 1200; ++t) in[t] = -3e5;
    const std::vector<double> after = bands_of(get_alg_coherence(in.data(), 600));
    for (size_t b = 0; b < 5; ++b) EXPECT_TRUE(same_bits(before[b], after[b])) << b;
}

TEST(Coherence, NeverAboveOneBeyondRounding) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const std::vector<double> x = noise(seed, 512);
        const std::vector<double> y = seed % 2 ? noise(seed + 1000, 512) : related(x, seed + 1000);
        double P[kBins];
        mscohere_fun(x.data(), y.data(), P);
        for (int j = 0; j < kBins; ++j) {
            EXPECT_GE(P[j], 0.0) << "seed " << seed << " bin " << j;
            EXPECT_LE(P[j], 1.0 + 1e-12) << "seed " << seed << " bin " << j;
        }
    }
}

}  // namespace
