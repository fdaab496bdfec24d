// The sample pipeline: window schedule and contents, outputs of good and bad
// windows, the state before init, and the small statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "realtime_fixtures.h"

namespace {

using namespace rt_test;

struct Outputs {
    double relative[10][2], absolute[10][2], corr;
};

class Pipeline : public ::testing::Test {
  protected:
    void SetUp() override { reset_library_and_init(); }

    // Feeds block b of the two streams; outputs start from a sentinel.
    Outputs feed(int b, double sentinel = -7.0) {
        double in[2][ALG_BLOCK];
        std::memcpy(in[0], &ch0[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[0]);
        std::memcpy(in[1], &ch1[static_cast<size_t>(b * ALG_BLOCK)], sizeof in[1]);
        Outputs o;
        for (int i = 0; i < 10; ++i)
            for (int c = 0; c < 2; ++c) o.relative[i][c] = o.absolute[i][c] = sentinel;
        o.corr = sentinel;
        EEG_process(in, ALG_BLOCK, o.relative, o.absolute, &o.corr, 0);
        return o;
    }

    std::vector<double> ch0 = eeg_like(100 * ALG_BLOCK, 11), ch1 = eeg_like(100 * ALG_BLOCK, 12);
};

// The window that completes first at or after `samples` received, counted from
// the start: window k needs 512 + 125 k samples.
TEST_F(Pipeline, WindowsFollowTheSampleCount) {
    const int listed_blocks[] = {18, 22, 27, 31, 35, 40, 44, 48, 53, 57, 61, 66, 70, 74};
    const int listed_len2fft[] = {10, 1, 21, 12, 3, 23, 14, 5, 25, 16, 7, 27, 18, 9};
    int window = 0;
    for (int b = 1; b <= 100; ++b) {
        feed(b - 1);
        const int needed = 512 + 125 * window;
        const bool completes = 29 * b >= needed;
        ASSERT_EQ(cfg.sqd_valid_flag, completes ? 1 : 0) << "block " << b;
        if (!completes) continue;
        EXPECT_EQ(cfg_time_step.len2FFT, 29 * b - needed) << "block " << b;
        EXPECT_EQ(cfg_time_step.initial_flag, 0);
        if (window < 14) {
            EXPECT_EQ(b, listed_blocks[window]);
            EXPECT_EQ(cfg_time_step.len2FFT, listed_len2fft[window]);
        }
        ++window;
    }
}

TEST_F(Pipeline, AGoodWindowHoldsTheScheduledSamples) {
    // Filter outputs of the whole stream in one piece, and the windows that
    // blocks 18, 22 and 27 complete: samples 1..512, 126..637, 251..762.
    const std::vector<double> f1[2] = {filter1_literal(ch0), filter1_literal(ch1)};
    const std::vector<double> f2[2] = {filter2_literal(f1[0]), filter2_literal(f1[1])};
    const struct { int block, first_sample; } windows[] = {{18, 1}, {22, 126}, {27, 251}};
    int b = 0;
    for (const auto &w : windows) {
        Outputs o;
        while (b < w.block) o = feed(b++);
        ASSERT_EQ(cfg.valid_flag, 1) << "block " << w.block;
        ASSERT_EQ(cfg.sqd_flag[0], 0);
        ASSERT_EQ(cfg.sqd_flag[1], 0);

        double data_fft[2][512], data_corr[2][512], feat[2][512], psd[2][512];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) {
                data_fft[c][i] = f1[c][static_cast<size_t>(w.first_sample - 1 + i)];
                data_corr[c][i] = f2[c][static_cast<size_t>(w.first_sample - 1 + i)];
            }
        alg_fft(data_fft, feat);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k) psd[c][k] = 2 * feat[c][k] * feat[c][k] / 512 / 250;
        double pa[10][2], pr[10][2], la[10][2], lr[10][2];
        alg_spectrum(psd, pa, pr, la, lr);
        EXPECT_EQ(std::memcmp(o.absolute, pa, sizeof pa), 0) << "block " << w.block;
        EXPECT_EQ(std::memcmp(o.relative, pr, sizeof pr), 0) << "block " << w.block;
        EXPECT_TRUE(same_bits(o.corr, cal_corr(data_corr))) << "block " << w.block;
    }
}

TEST_F(Pipeline, ABadWindowLeavesTheOutputsUntouched) {
    ch1.assign(ch1.size(), 0.0);  // flat: code 5
    Outputs o;
    for (int b = 0; b < 18; ++b) o = feed(b);
    EXPECT_EQ(cfg.sqd_valid_flag, 1);
    EXPECT_EQ(cfg.valid_flag, 0);
    EXPECT_EQ(cfg.sqd_flag[0], 0);
    EXPECT_EQ(cfg.sqd_flag[1], 5);
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(o.relative[i][c], -7.0);
            EXPECT_EQ(o.absolute[i][c], -7.0);
        }
    EXPECT_EQ(o.corr, -7.0);
    // The codes stay until the next window; the flags describe one block only.
    feed(18);
    EXPECT_EQ(cfg.sqd_valid_flag, 0);
    EXPECT_EQ(cfg.sqd_flag[1], 5);
}

TEST_F(Pipeline, BeforeInitBlocksAreBufferedButNoWindowIsEvaluated) {
    std::memset(&cfg_time_step, 0, sizeof cfg_time_step);  // as at load
    std::memset(&cfg, 0, sizeof cfg);
    for (int b = 0; b < 60; ++b) {
        feed(b);
        ASSERT_EQ(cfg.sqd_valid_flag, 0) << "block " << b + 1;
        ASSERT_EQ(cfg.valid_flag, 0);
    }
    EXPECT_EQ(g_data_raw[0][540], ch0[60 * ALG_BLOCK - 1]);
    EXPECT_EQ(g_data_raw[1][0], ch1[60 * ALG_BLOCK - 541]);
    EXPECT_EQ(g_data_filt1[1][540], filter1_literal(ch1)[60 * ALG_BLOCK - 1]);
    EXPECT_EQ(cfg_time_step.len2FFT, 0);
    // init then starts the schedule: the first window 18 blocks later.
    arg_initial(&cfg, &cfg_time_step);
    for (int b = 60; b < 77; ++b) ASSERT_EQ((feed(b), cfg.sqd_valid_flag), 0);
    feed(77);
    EXPECT_EQ(cfg.sqd_valid_flag, 1);
}

TEST(Stats, MeanDeviationCorrelationRms) {
    double r[2];
    cal_std(std::vector<double>{4.25}.data(), 1, r);
    EXPECT_EQ(r[0], 4.25);
    EXPECT_TRUE(std::isnan(r[1])) << "0 / 0 for one value";
    const double data[] = {2, 4, 4, 4, 5, 5, 7, 9};
    cal_std(data, 8, r);
    EXPECT_EQ(r[0], 5.0);
    EXPECT_NEAR(r[1], std::sqrt(32.0 / 7.0), 1e-15);
    // {0, 331}: variance 331^2 / 2 = 54780.5, a value where glibc's pow(v, 0.5)
    // is one ulp from the correctly rounded power; the deviation is the correctly
    // rounded one, which is the IEEE square root.
    const double pair[] = {0, 331};
    cal_std(pair, 2, r);
    volatile double variance = 54780.5;
    EXPECT_EQ(r[0], 165.5);
    EXPECT_EQ(r[1], std::sqrt(variance));

    const std::vector<double> x = eeg_like(512, 5);
    double w[2][512];
    for (int i = 0; i < 512; ++i) w[0][i] = w[1][i] = x[static_cast<size_t>(i)];
    EXPECT_NEAR(cal_corr(w), 1.0, 1e-12);
    for (int i = 0; i < 512; ++i) w[1][i] = -x[static_cast<size_t>(i)];
    EXPECT_NEAR(cal_corr(w), -1.0, 1e-12);
    for (int i = 0; i < 512; ++i) w[1][i] = 0.0;
    EXPECT_TRUE(std::isnan(cal_corr(w))) << "a constant row";

    for (int i = 0; i < 512; ++i) {
        w[0][i] = 3.0;
        w[1][i] = -1.0;
    }
    EXPECT_EQ(cal_rms(w), 2.0);
}

}  // namespace
