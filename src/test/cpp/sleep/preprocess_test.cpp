// Sleep preprocessing: the two band-passes and their windows, the raw-signal
// and amplitude checks, and the hold-off of both flags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "alg_algorithm.h"
#include "sleep/sleep_fixture.h"

namespace {

using sleeptest::Block;
using sleeptest::make_block;
using sleeptest::sine;
using sleeptest::SleepTest;

// A whole stream through one table, section after section, from rest: the
// plain textbook form of the cascade.
std::vector<double> filter_whole(const double (*sos)[6], std::vector<double> x) {
    // The sections run in series, the output of the first being the input of the second. Column 3
    // of the table is not read, so the recursion takes the leading denominator coefficient as 1.
    for (int s = 0; s < 2; ++s) {
        const double b0 = sos[s][0], b1 = sos[s][1], b2 = sos[s][2];
        const double a1 = sos[s][4], a2 = sos[s][5];
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            // The brackets fix the order of the additions. Callers compare results exactly, and
            // regrouping the terms could change the last bit.
            y[n] = (b0 * x[n] + b1 * x1) + b2 * x2 - (a1 * y1 + a2 * y2);
            // The older value has to be saved first; the other order would put x[n] into both
            // delays.
            x2 = x1;
            x1 = x[n];
            y2 = y1;
            y1 = y[n];
        }
        x = y;
    }
    return x;
}

// Channel 0 carries 13 Hz and channel 1 carries 17 Hz, so mixed-up channels or states would show.
// The last term, 0.37 radians per sample, is about 14.7 Hz.
double test_signal(long n, int c) {
    return sine(30, 13 + 4 * c, n) + sine(10, 40, n) + 50 * std::sin(0.37 * static_cast<double>(n));
}

TEST_F(SleepTest, BlockwiseFilteringEqualsTheWholeStream) {
    // 60 blocks are 960 samples, more than the 512 of a window, so by the end nothing of the
    // initial zeros is left in it.
    constexpr int kBlocks = 60;
    std::vector<double> raw[2], wide[2], spindle[2];
    for (int c = 0; c < 2; ++c)
        for (long n = 0; n < kBlocks * 16; ++n) raw[c].push_back(test_signal(n, c));
    for (int b = 0; b < kBlocks; ++b) {
        const Block block = make_block(b * 16, test_signal);
        // Each call filters one block of 16 and must carry the filter state to the next; a lost or
        // misplaced state would show as a difference at a block boundary.
        eeg_filter_module_s(block.x);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 16; ++j) {
                // The newest 16 samples sit at 496..511 of each window.
                wide[c].push_back(g_data_filt1_s[c][496 + j]);
                spindle[c].push_back(g_data_filt2_s[c][496 + j]);
            }
    }
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> wide_ref = filter_whole(filt1_sos_s, raw[c]);
        // The spindle filter takes the wide-band output as its input, not the raw signal.
        const std::vector<double> spindle_ref = filter_whole(filt2_sos_s, wide_ref);
        for (size_t n = 0; n < raw[c].size(); ++n) {
            ASSERT_EQ(wide[c][n], wide_ref[n]) << "channel " << c << " sample " << n;
            ASSERT_EQ(spindle[c][n], spindle_ref[n]) << "channel " << c << " sample " << n;
        }
        // The windows hold the newest 512 samples, oldest first.
        for (int i = 0; i < 512; ++i) {
            EXPECT_EQ(g_data_filt1_s[c][i],
                      wide_ref[wide_ref.size() - 512 + static_cast<size_t>(i)]);
            EXPECT_EQ(g_data_filt2_s[c][i],
                      spindle_ref[spindle_ref.size() - 512 + static_cast<size_t>(i)]);
        }
        // The state's last row holds the filter output's last two samples.
        EXPECT_EQ(filt1_zf_sleep[2][2 * c], wide_ref[wide_ref.size() - 2]);
        EXPECT_EQ(filt1_zf_sleep[2][2 * c + 1], wide_ref.back());
        // Row 0 of the spindle filter's state holds its last inputs, which are the wide-band
        // outputs. In each row a channel has two columns, the older sample first.
        EXPECT_EQ(filt2_zf_s[0][2 * c + 1], wide_ref.back());
    }
}

TEST_F(SleepTest, FirstBlockFromRestFillsOnlyTheWindowsEnd) {
    const Block block = make_block(0, test_signal);
    eeg_filter_module_s(block.x);
    for (int c = 0; c < 2; ++c) {
        const std::vector<double> wide =
            filter_whole(filt1_sos_s, std::vector<double>(block.x[c], block.x[c] + 16));
        // The 496 older places still hold the zeros from before the call, as one block moves the
        // window by only 16 samples.
        for (int i = 0; i < 496; ++i) ASSERT_EQ(g_data_filt1_s[c][i], 0.0) << i;
        for (int i = 0; i < 496; ++i) ASSERT_EQ(g_data_filt2_s[c][i], 0.0) << i;
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(g_data_filt1_s[c][496 + j], wide[static_cast<size_t>(j)]);
    }
}

TEST_F(SleepTest, PreFlagChoosesTableAndState) {
    const Block block = make_block(0, test_signal);
    double out[2][16];
    alg_preprocess_s(block.x, out, 2);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(filt1_zf_sleep[r][k], 0.0);
    const std::vector<double> ref =
        filter_whole(filt2_sos_s, std::vector<double>(block.x[1], block.x[1] + 16));
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[1][j], ref[static_cast<size_t>(j)]);
    EXPECT_EQ(filt2_zf_s[2][3], ref[15]);

    decltype(filt2_zf_s) before;
    std::memcpy(before, filt2_zf_s, sizeof before);
    alg_preprocess_s(block.x, out, 1);
    EXPECT_EQ(std::memcmp(before, filt2_zf_s, sizeof before), 0);
}

// Steady-state gains at 250 samples per second.
struct GainCase {
    const char *path;  // "wide", "spindle" (spindle-band alone) or "both"
    // The gain is an amplitude ratio, not decibels, and the tolerance is absolute. A gain of
    // 0.7071 marks a half-power edge of the band, here at 11 and 15 Hz.
    double hz, gain, tol;
};

// Deriving from SleepTest gives each gain case the same fixture, so filter state is not meant to
// pass from one case to the next.
class FilterGain : public SleepTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(FilterGain, SineAmplitudeAfterSettling) {
    const GainCase g = GetParam();
    const std::string path = g.path;
    // Integer division gives 468 blocks, or 7488 samples, slightly under 30 s.
    constexpr int kSettle = 30 * 250 / 16;  // 30 s of blocks
    constexpr int kMeasure = 4 * 250 / 16;  // then 4 s (62 blocks, 992 samples)
    double sum_sq = 0;
    long count = 0;
    for (int b = 0; b < kSettle + kMeasure; ++b) {
        // The sample index runs on across blocks, so the filter sees one continuous sine. A
        // restart at each block would add jumps and spread the energy to other frequencies.
        const Block in = make_block(b * 16, [&](long n, int) { return sine(10, g.hz, n); });
        double out[2][16];
        if (path == "wide") {
            alg_preprocess_s(in.x, out, 1);
        } else if (path == "spindle") {
            alg_preprocess_s(in.x, out, 2);
        } else {
            eeg_filter_module_s(in.x);
            // The module fills the windows and not an output array, so its newest block is copied
            // out to share the measurement below.
            for (int j = 0; j < 16; ++j) out[0][j] = g_data_filt2_s[0][496 + j];
        }
        if (b < kSettle) continue;
        for (int j = 0; j < 16; ++j, ++count) sum_sq += out[0][j] * out[0][j];
    }
    // The mean square of a sine is half its squared amplitude, hence the factor 2. For a gain of
    // 0.7071 the input amplitude 10 comes out as about 7.07.
    const double amplitude = std::sqrt(2 * sum_sq / static_cast<double>(count));
    EXPECT_NEAR(amplitude / 10, g.gain, g.tol) << path << " at " << g.hz << " Hz";
}

// Gains as the filters were designed (rounded as stated there).
INSTANTIATE_TEST_SUITE_P(
    DesignedGains, FilterGain,
    ::testing::Values(GainCase{"wide", 10, 1.0, 1e-3}, GainCase{"wide", 5, 0.99, 0.01},
                      GainCase{"wide", 50, 0.6, 0.02}, GainCase{"wide", 100, 0.04, 0.01},
                      GainCase{"both", 13, 0.9999, 1e-3}, GainCase{"spindle", 13, 1.0, 1e-3},
                      GainCase{"spindle", 11, 0.7071, 0.005},
                      GainCase{"spindle", 15, 0.7071, 0.005}, GainCase{"spindle", 10, 0.36, 0.01},
                      GainCase{"spindle", 20, 0.11, 0.01}, GainCase{"spindle", 5, 0.02, 0.005}));

TEST(SleepRawTest, SaturationAndJumpBoundaries) {
    struct Case {
        const char *what;
        std::vector<double> x;
        int code;
    };
    // Puts the given number of samples one unit above the limit at the start and fills the others
    // with rest. With rest at 201600 the step between them is only 1, so the jump check stays out
    // of it.
    auto with = [](int above, double rest) {
        std::vector<double> x(16, rest);
        for (int j = 0; j < above; ++j) x[static_cast<size_t>(j)] = 201601;
        return x;
    };
    // One single step, between samples 4 and 5, with flat signal on both sides.
    auto jump_at_5 = [](double step) {
        std::vector<double> x(16, 0.0);
        for (size_t j = 5; j < 16; ++j) x[j] = step;
        return x;
    };
    // Code 1 is saturation, meaning more than 8 of the 16 samples above the limit, and code 4 is a
    // jump of more than 1000 either way. Both limits are strict, and NaN passes because its
    // comparisons are false.
    const std::vector<Case> cases = {
        {"8 above the limit, the rest at it", with(8, 201600), 0},
        {"9 above the limit", with(9, 201600), 1},
        {"16 exactly at the limit", with(0, 201600), 0},
        {"9 above, then a jump: saturation wins", with(9, 0), 1},
        {"8 above, then a jump", with(8, 0), 4},
        {"a step of exactly 1000", jump_at_5(1000), 0},
        {"a step just over 1000", jump_at_5(1000.0000001), 4},
        {"a step of -1001", jump_at_5(-1001), 4},
        {"NaN samples", std::vector<double>(16, std::nan("")), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(eeg_detect_s(c.x.data(), 16), c.code) << c.what;
    for (int len : {0, -1, -3, std::numeric_limits<int>::min()})
        EXPECT_EQ(eeg_detect_s(nullptr, len), 0) << "no samples, len " << len;
    // Two samples are the shortest input that has a step.
    const double two[] = {0, 1001};
    EXPECT_EQ(eeg_detect_s(two, 2), 4);
}

// Sets the newest 16 samples of the wide-band window of both channels.
void set_newest_filtered(double ch0, double ch1) {
    // Writes straight into the window, so the amplitude check can be driven to exact values
    // without passing through the filters.
    for (int j = 0; j < 16; ++j) {
        g_data_filt1_s[0][496 + j] = ch0;
        g_data_filt1_s[1][496 + j] = ch1;
    }
}

// The raw check (a jump on channel 1) or the amplitude check (channel 0 beyond 100).
struct HoldOffCase {
    const char *name;
    void (*bad)();
    void (*clean)();
    // These point into the global cfg_s, so the test reads the live values after each call.
    int *flag;
    int *delay;
};

void raw_bad() {
    Block b = make_block(0, [](long, int) { return 0.0; });
    // 5000 is far below the saturation limit, so the block is bad only because of the jump.
    b.x[1][7] = 5000;
    signal_quality_module_s(b.x);
}
void raw_clean() {
    const Block b = make_block(0, [](long, int) { return 0.0; });
    signal_quality_module_s(b.x);
}
void amp_bad() {
    // A negative value shows that the limit applies to the magnitude.
    set_newest_filtered(-100.5, 0);
    poor_signal_detect_s();
}
void amp_clean() {
    set_newest_filtered(100, -100);  // exactly at the limit passes
    poor_signal_detect_s();
}

const HoldOffCase kHoldOffs[] = {
    {"raw", raw_bad, raw_clean, &cfg_s.sqd_flag, &cfg_s.sqd_delay},
    {"amplitude", amp_bad, amp_clean, &cfg_s.poor_signal_flag, &cfg_s.poor_delay},
};

// Each clean block adds 16 to the delay. The flag still stands at 33 * 16 = 528 and falls on the
// block after that, and both checks have to keep the same count.
TEST_F(SleepTest, FlagsHoldThroughThirtyThreeCleanBlocks) {
    for (const HoldOffCase &h : kHoldOffs) {
        sleeptest::clear_detector();
        h.clean();
        EXPECT_EQ(*h.flag, 0) << h.name << ": clean input";
        h.bad();
        EXPECT_EQ(*h.flag, 1) << h.name;
        EXPECT_EQ(*h.delay, 0) << h.name;
        for (int k = 1; k <= 33; ++k) {
            h.clean();
            ASSERT_EQ(*h.flag, 1) << h.name << ": clean block " << k;
            ASSERT_EQ(*h.delay, 16 * k) << h.name;
        }
        h.clean();
        EXPECT_EQ(*h.flag, 0) << h.name << ": the 34th clean block clears it";

        // A bad block during the hold-off starts it again.
        h.bad();
        // After 20 clean blocks the delay is 320 and the bad block sets it back to 0. Without that
        // restart the 33 blocks that follow would have cleared the flag well before their end.
        for (int k = 0; k < 20; ++k) h.clean();
        h.bad();
        for (int k = 0; k < 33; ++k) h.clean();
        EXPECT_EQ(*h.flag, 1) << h.name;
        h.clean();
        EXPECT_EQ(*h.flag, 0) << h.name;
    }
}

TEST_F(SleepTest, AmplitudeCheckLooksAtChannelOneOnlyWithoutHoldOff) {
    set_newest_filtered(0, 150);
    poor_signal_detect_s();
    EXPECT_EQ(cfg_s.poor_signal_flag, 1) << "channel 1 alone sets a new flag";
    EXPECT_EQ(cfg_s.poor_delay, 0);

    // Four clean blocks bring the delay to 64, so a restart and a normal step of 16 can be told
    // apart below.
    for (int k = 0; k < 4; ++k) {
        set_newest_filtered(0, 0);
        poor_signal_detect_s();
    }
    ASSERT_EQ(cfg_s.poor_delay, 64);
    set_newest_filtered(0, 150);
    poor_signal_detect_s();
    // The delay goes from 64 to 80 as for a clean block. The raw check differs: there a jump on
    // channel 1 restarts a running hold-off.
    EXPECT_EQ(cfg_s.poor_delay, 80) << "during the hold-off channel 1 is not looked at";
    set_newest_filtered(-150, 0);
    poor_signal_detect_s();
    EXPECT_EQ(cfg_s.poor_delay, 0) << "channel 0 restarts the hold-off";
}

}  // namespace
