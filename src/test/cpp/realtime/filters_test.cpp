// Preprocessing filters: block-wise filtering, frequency response, channel
// and filter independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/filter_state.h"
#include "dsp/sosfilt.h"
#include "realtime_fixtures.h"
#include "support/every_width.h"

namespace {

using namespace rt_test;

// Runs alg_preprocess block by block over two channel streams (from rest),
// returning channel c's output.
std::vector<double> filter_blocks(int pre_flag, const std::vector<double> &ch0,
                                  const std::vector<double> &ch1, int c) {
    std::memset(filt1_zf, 0, sizeof filt1_zf);
    std::memset(filt2_zf, 0, sizeof filt2_zf);
    std::vector<double> out;
    const int blocks = static_cast<int>(ch0.size()) / ALG_BLOCK;
    for (int b = 0; b < blocks; ++b) {
        double in[2][ALG_BLOCK], y[2][ALG_BLOCK];
        std::memcpy(in[0], &ch0[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[0]);
        std::memcpy(in[1], &ch1[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[1]);
        alg_preprocess(in, y, pre_flag);
        out.insert(out.end(), y[c], y[c] + ALG_BLOCK);
    }
    return out;
}

// Amplitude of the f Hz component over the last n samples (an integer number
// of periods), by projection on sine and cosine; f = 0 gives the mean.
double amplitude_at(const std::vector<double> &y, double f, int n) {
    const size_t start = y.size() - static_cast<size_t>(n);
    double s = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = y[start + static_cast<size_t>(i)];
        s += v * std::sin(2 * kPi * f * i / kFs);
        c += v * std::cos(2 * kPi * f * i / kFs);
    }
    if (f == 0.0) return std::fabs(c / n);
    return 2.0 * std::sqrt(s * s + c * c) / n;
}

TEST(Filters, BlockwiseEqualsOnePieceFiltering) {
    const std::vector<double> x0 = eeg_like(40 * ALG_BLOCK, 1), x1 = eeg_like(40 * ALG_BLOCK, 2);
    const std::vector<double> f1 = filter1_literal(x0), f1b = filter1_literal(x1);
    EXPECT_EQ(filter_blocks(1, x0, x1, 0), f1);
    EXPECT_EQ(filter_blocks(1, x0, x1, 1), f1b);
    EXPECT_EQ(filter_blocks(2, x0, x1, 0), filter2_literal(x0));
    // Filter 2 on the output of filter 1, as the pipeline chains them.
    EXPECT_EQ(filter_blocks(2, f1, f1b, 1), filter2_literal(f1b));
}

// The filter chain at each vector width the processor has.
class FilterChain : public widths::EveryWidth {};
ALG_INSTANTIATE_EVERY_WIDTH(FilterChain);

TEST_P(FilterChain, BothFiltersInOnePassEqualOnePieceFilteringAndTheStepwiseState) {
    // The pipeline's pass: filter 1, and filter 2 on its output, block by block
    // from rest, against the whole-signal cascades and against the states that
    // alg_preprocess leaves when the two run one after the other.
    const std::vector<double> x0 = eeg_like(40 * ALG_BLOCK, 7), x1 = eeg_like(40 * ALG_BLOCK, 8);
    const std::vector<double> f1[2] = {filter1_literal(x0), filter1_literal(x1)};
    const std::vector<double> f2[2] = {filter2_literal(f1[0]), filter2_literal(f1[1])};
    decltype(filt1_zf) z1 = {};
    decltype(filt2_zf) z2 = {};
    std::memset(filt1_zf, 0, sizeof filt1_zf);
    std::memset(filt2_zf, 0, sizeof filt2_zf);
    for (int b = 0; b < 40; ++b) {
        double in[2][ALG_BLOCK], y1[2][ALG_BLOCK], y2[2][ALG_BLOCK], s1[2][ALG_BLOCK];
        double s2[2][ALG_BLOCK];
        std::memcpy(in[0], &x0[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[0]);
        std::memcpy(in[1], &x1[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[1]);
        double *const out1[2] = {y1[0], y1[1]}, *const out2[2] = {y2[0], y2[1]};
        alg::filter_chain(filt1_sos, z1, &filt2_sos, z2, in, out1, out2);
        alg_preprocess(in, s1, 1);
        alg_preprocess(s1, s2, 2);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < ALG_BLOCK; ++n) {
                const auto i = static_cast<size_t>(b * ALG_BLOCK + n);
                ASSERT_EQ(y1[c][n], f1[c][i]) << "filter 1, channel " << c << ", sample " << i;
                ASSERT_EQ(y2[c][n], f2[c][i]) << "filter 2, channel " << c << ", sample " << i;
            }
        ASSERT_EQ(std::memcmp(z1, filt1_zf, sizeof z1), 0) << "filter 1 state, block " << b;
        ASSERT_EQ(std::memcmp(z2, filt2_zf, sizeof z2), 0) << "filter 2 state, block " << b;
    }
}

// Values in [-scale, scale) from a fixed sequence.
struct Draw {
    uint32_t seed;
    double operator()(double scale) {
        seed = seed * 1664525u + 1013904223u;
        return ((seed >> 8) / 8388608.0 - 1.0) * scale;
    }
};

// filter_chain<N, Rows1, Rows2> at the width in use (path), block by block
// from start states of its own (cascade 2's input state unlike cascade 1's
// output state), against each channel through sosfilt_block, cascade 1 and
// then cascade 2 on its output: every output and every state value after every
// block, bit for bit. The last block carries -0.0, a subnormal, then a NaN on
// channel 0 and an infinity on channel 1. The test's own copy of the state's
// layout: columns 2c and 2c + 1 of a row hold channel c's older and newer
// sample.
template <int N, int Rows1, int Rows2>
void expect_chain_equals_per_section_form(const double (*sos1)[6], const double (*sos2)[6],
                                          uint32_t seed, const char *path) {
    constexpr int kBlocks = 7;
    Draw draw{seed};
    double z1[Rows1][4], z2[Rows2][4], literal1[Rows1][4], literal2[Rows2][4];
    for (auto &r : z1)
        for (double &v : r) v = draw(40.0);
    for (auto &r : z2)
        for (double &v : r) v = draw(40.0);
    std::memcpy(literal1, z1, sizeof z1);
    std::memcpy(literal2, z2, sizeof z2);
    for (int b = 0; b < kBlocks; ++b) {
        double in[2][N];
        for (auto &c : in)
            for (double &v : c) v = draw(100.0);
        if (b == kBlocks - 1) {
            in[0][1] = -0.0;
            in[1][2] = 4e-320;
            in[0][N - 3] = std::numeric_limits<double>::quiet_NaN();
            in[1][N - 2] = std::numeric_limits<double>::infinity();
        }
        double y1[2][N], y2[2][N];
        double *const out1[2] = {y1[0], y1[1]}, *const out2[2] = {y2[0], y2[1]};
        alg::filter_chain<N, Rows1, Rows2>(sos1, z1, sos2, z2, in, out1, out2);
        for (int c = 0; c < 2; ++c) {
            double Y1[Rows1][N + 2], zf1[Rows1][2], Y2[Rows2][N + 2], zf2[Rows2][2];
            for (int r = 0; r < Rows1; ++r)
                zf1[r][0] = literal1[r][2 * c], zf1[r][1] = literal1[r][2 * c + 1];
            for (int r = 0; r < Rows2; ++r)
                zf2[r][0] = literal2[r][2 * c], zf2[r][1] = literal2[r][2 * c + 1];
            alg::sosfilt_block<N>(sos1, in[c], Y1, zf1, Rows1 - 1);
            alg::sosfilt_block<N>(sos2, Y1[Rows1 - 1] + 2, Y2, zf2, Rows2 - 1);
            for (int r = 0; r < Rows1; ++r)
                literal1[r][2 * c] = Y1[r][N], literal1[r][2 * c + 1] = Y1[r][N + 1];
            for (int r = 0; r < Rows2; ++r)
                literal2[r][2 * c] = Y2[r][N], literal2[r][2 * c + 1] = Y2[r][N + 1];
            ASSERT_EQ(std::memcmp(y1[c], Y1[Rows1 - 1] + 2, sizeof y1[c]), 0)
                << path << ", N " << N << ", cascade 1, channel " << c << ", block " << b;
            ASSERT_EQ(std::memcmp(y2[c], Y2[Rows2 - 1] + 2, sizeof y2[c]), 0)
                << path << ", N " << N << ", cascade 2, channel " << c << ", block " << b;
        }
        ASSERT_EQ(std::memcmp(z1, literal1, sizeof z1), 0)
            << path << ", N " << N << ", cascade 1 state, block " << b;
        ASSERT_EQ(std::memcmp(z2, literal2, sizeof z2), 0)
            << path << ", N " << N << ", cascade 2 state, block " << b;
    }
}

TEST_P(FilterChain, EqualsThePerSectionFormOnEverySize) {
    // The library's cascades (the real-time ones and the sleep detector's),
    // then arbitrary stable sections, whose coefficients all differ (the
    // band-passes' b0 and b2 are equal, which would hide the two swapped).
    constexpr int kRows1 = alg::kFilter1Rows, kRows2 = alg::kFilter2Rows;
    constexpr int kSleepRows = alg::kRowsOf<decltype(filt1_zf_sleep)>;
    const char *path = width_name();
    expect_chain_equals_per_section_form<ALG_BLOCK, kRows1, kRows2>(filt1_sos, &filt2_sos, 1, path);
    expect_chain_equals_per_section_form<ALG_SLEEP_BLOCK, kSleepRows, kSleepRows>(
        filt1_sos_s, filt2_sos_s, 2, path);
    Draw draw{3};
    double sos[10][6];
    for (auto &r : sos) {
        for (int k = 0; k < 3; ++k) r[k] = draw(1.0);
        r[3] = 1.0;
        r[4] = draw(0.6);
        r[5] = draw(0.3);
    }
    expect_chain_equals_per_section_form<ALG_BLOCK, kRows1, kRows2>(sos, sos + kRows1 - 1, 4, path);
    expect_chain_equals_per_section_form<ALG_SLEEP_BLOCK, kSleepRows, kSleepRows>(
        sos, sos + kSleepRows - 1, 5, path);
}

TEST(Filters, GainsAfterTheTransient) {
    struct Case {
        int pre_flag;
        double hz, gain, tolerance;
    };
    const Case cases[] = {
        {1, 0.0, 0.0, 1e-6},   {1, 10.0, 1.0, 1e-3},  {1, 20.0, 0.998, 2e-3},
        {1, 40.0, 0.97, 1e-2}, {1, 49.0, 0.65, 0.05}, {1, 50.0, 0.0, 1e-10},
        {2, 0.0, 0.0, 1e-6},   {2, 10.0, 0.19, 0.02}, {2, 40.0, 0.97, 0.02},
    };
    const int n = 300 * ALG_BLOCK;  // 35 s: the 50 Hz notch settles below 1e-10
    for (const Case &c : cases) {
        const std::vector<double> x =
            c.hz == 0.0 ? std::vector<double>(n, 1.0) : sine(n, c.hz, 1.0);
        const std::vector<double> y = filter_blocks(c.pre_flag, x, x, 0);
        EXPECT_NEAR(amplitude_at(y, c.hz, 500), c.gain, c.tolerance)
            << "filter " << c.pre_flag << " at " << c.hz << " Hz";
    }
}

TEST(Filters, ChannelsAndFiltersAreIndependent) {
    const std::vector<double> x = eeg_like(10 * ALG_BLOCK, 3), zero(x.size(), 0.0);
    // Channel 0 alone leaves channel 1 at rest, output and state.
    EXPECT_EQ(filter_blocks(1, x, zero, 1), zero);
    for (int r = 0; r < alg::kFilter1Rows; ++r) {
        EXPECT_EQ(filt1_zf[r][2], 0.0);
        EXPECT_EQ(filt1_zf[r][3], 0.0);
    }
    // Each filter touches only its own state (filter 2 only rows 0 and 1).
    double in[2][ALG_BLOCK], y[2][ALG_BLOCK];
    std::memcpy(in[0], x.data(), sizeof in[0]);
    std::memcpy(in[1], x.data(), sizeof in[1]);
    decltype(filt1_zf) f1_before;
    decltype(filt2_zf) f2_before;
    std::memcpy(f1_before, filt1_zf, sizeof f1_before);
    alg_preprocess(in, y, 2);
    EXPECT_EQ(std::memcmp(f1_before, filt1_zf, sizeof f1_before), 0);
    std::memcpy(f2_before, filt2_zf, sizeof f2_before);
    alg_preprocess(in, y, 1);
    EXPECT_EQ(std::memcmp(f2_before, filt2_zf, sizeof f2_before), 0);
}

}  // namespace
