// The sample pipeline: window schedule and contents, outputs of good and bad
// windows, the state before init, and the small statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "alg_numeric.h"
#include "dsp/cal_std.h"
#include "dsp/fft.h"
#include "math/cr_math.h"
#include "realtime/indices.h"
#include "realtime_fixtures.h"
#include "support/every_width.h"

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

// Calls visit(address, size) for every exported record of the working state
// and of slot i.
template <class Visit>
void each_record(int i, Visit visit) {
    visit(&cfg, sizeof cfg);
    visit(&cfg_time_step, sizeof cfg_time_step);
    visit(filt1_zf, sizeof filt1_zf);
    visit(filt2_zf, sizeof filt2_zf);
    visit(g_data_raw, sizeof g_data_raw);
    visit(g_data_filt1, sizeof g_data_filt1);
    visit(g_data_filt2, sizeof g_data_filt2);
    visit(alg::slot_cfg_of(i), sizeof(struct_cfg));
    visit(alg::slot_window_of(i), sizeof(struct_cfg_window));
    visit(alg::slot_buffer_of(i), sizeof(struct_data_buffer));
}

// Every exported record of the working state and of slot i, as bytes.
std::vector<unsigned char> exported_state(int i) {
    std::vector<unsigned char> bytes;
    each_record(i, [&bytes](const void *p, size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        bytes.insert(bytes.end(), b, b + n);
    });
    return bytes;
}

// Writes the bytes of exported_state(i) back.
void restore_state(const std::vector<unsigned char> &bytes, int i) {
    size_t at = 0;
    each_record(i, [&](void *p, size_t n) {
        std::memcpy(p, bytes.data() + at, n);
        at += n;
    });
}

// get_algorithm_result written out from the exported pieces, one at a time:
// the slot loaded, the buffers shifted, each filter on its own, the window
// bookkeeping, eeg_detect per channel, alg_fft, alg_spectrum and cal_corr of
// a good window, the slot saved.
algorithmTarget literal_result(const double *data, int slot) {
    global_get(&cfg, &cfg_time_step, alg::slot_cfg_of(slot), alg::slot_window_of(slot),
               alg::slot_buffer_of(slot));
    double raw[2][ALG_BLOCK], f1[2][ALG_BLOCK], f2[2][ALG_BLOCK];
    std::memcpy(raw, data, sizeof raw);
    const auto append = [](double(*buffer)[ALG_BUFFER], const double(*block)[ALG_BLOCK]) {
        for (int c = 0; c < 2; ++c) {
            std::memmove(buffer[c], buffer[c] + ALG_BLOCK, sizeof(double) * 512);
            std::memcpy(buffer[c] + 512, block[c], sizeof(double) * ALG_BLOCK);
        }
    };
    cfg.valid_flag = cfg.sqd_valid_flag = 0;
    append(g_data_raw, raw);
    alg_preprocess(raw, f1, 1);
    append(g_data_filt1, f1);
    alg_preprocess(f1, f2, 2);
    append(g_data_filt2, f2);
    poor_signal_detect();
    double relative[10][2], absolute[10][2], corr = 0;
    std::memcpy(relative, cfg.power_relative, sizeof relative);
    std::memcpy(absolute, cfg.power_absolute, sizeof absolute);
    struct_cfg_window &w = cfg_time_step;
    w.len2FFT += ALG_BLOCK;
    const int due = w.initial_flag == 1 ? w.fft_wind : w.fft_step;
    if (w.len2FFT >= due) {
        w.len2FFT -= due;
        w.initial_flag = 0;
        const int s = ALG_BLOCK - w.len2FFT;
        cfg.sqd_flag[0] = eeg_detect(g_data_raw[0] + s, 512, 0);
        cfg.sqd_flag[1] = eeg_detect(g_data_raw[1] + s, 512, 0);
        cfg.sqd_valid_flag = 1;
        if (cfg.sqd_flag[0] == 0 && cfg.sqd_flag[1] == 0) {
            double x[2][512], feat[2][512], psd_a[10][2], psd_r[10][2];
            for (int c = 0; c < 2; ++c) std::memcpy(x[c], g_data_filt1[c] + s, sizeof x[c]);
            alg_fft(x, feat);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 512; ++k)
                    feat[c][k] = 2 * (feat[c][k] * feat[c][k]) / 512 / 250.0;
            alg_spectrum(feat, absolute, relative, psd_a, psd_r);
            for (int c = 0; c < 2; ++c) std::memcpy(x[c], g_data_filt2[c] + s, sizeof x[c]);
            corr = cal_corr(x);
            cfg.valid_flag = 1;
        }
    }
    algorithmTarget result = {};
    result.isValid = cfg.valid_flag;
    result.sqdValid = cfg.sqd_valid_flag;
    result.sqd[0] = cfg.sqd_flag[0];
    result.sqd[1] = cfg.sqd_flag[1];
    if (cfg.sqd_valid_flag == 1) alg::brain_indices(relative, absolute, corr, &result);
    std::memcpy(cfg.power_relative, relative, sizeof relative);
    std::memcpy(cfg.power_absolute, absolute, sizeof absolute);
    global_save(&cfg, &cfg_time_step, alg::slot_cfg_of(slot), alg::slot_window_of(slot),
                alg::slot_buffer_of(slot));
    return result;
}

// get_algorithm_result at each vector width the processor has.
class RealtimeResult : public widths::EveryWidth {};
ALG_INSTANTIATE_EVERY_WIDTH(RealtimeResult);

TEST_P(RealtimeResult, EveryOutputAndExportedStateEqualsTheOneStepAtATimeForm) {
    // Two slots fed alternately with streams that pass through clean EEG, 25
    // and 50 Hz hum on one channel, flat stretches, jumps and poor signal, so
    // that windows are good, decided in the time domain, decided by the
    // interference test, and mixed between the channels.
    constexpr int kBlocks = 1200;
    std::vector<double> streams[2][2];
    for (int slot = 0; slot < 2; ++slot)
        for (int c = 0; c < 2; ++c) {
            std::vector<double> &x = streams[slot][c];
            x = eeg_like(kBlocks * ALG_BLOCK, static_cast<uint32_t>(20 + 2 * slot + c));
            const std::vector<double> hum = sine(kBlocks * ALG_BLOCK, c ? 50.0 : 25.0, 120.0);
            for (size_t n = 0; n < x.size(); ++n) {
                const size_t part = (n / 3000 + static_cast<size_t>(slot)) % 6;
                if (part == 1 && c == 1) x[n] += hum[n];
                if (part == 2 && c == 0 && n % 3000 > 1500) x[n] = 3.0;
                if (part == 3 && n % 700 == 0) x[n] += 1500;
                if (part == 4) x[n] *= 8;
                if (part == 5 && c == 0) x[n] += hum[n];
            }
        }
    reset_library_and_init();
    std::vector<unsigned char> literal_state[2], state[2];
    int windows[6] = {};  // channels with each code 0..5
    for (int b = 0; b < kBlocks; ++b)
        for (int k = 0; k < 2; ++k) {
            const int slot = k == 0 ? 3 : 7;
            double block[2 * ALG_BLOCK];
            for (int c = 0; c < 2; ++c)
                std::memcpy(block + c * ALG_BLOCK,
                            &streams[k][c][static_cast<size_t>(b * ALG_BLOCK)],
                            sizeof(double) * ALG_BLOCK);
            // The literal form from the state the library left, then the library
            // from the same state.
            const std::vector<unsigned char> start = exported_state(slot);
            const algorithmTarget expected = literal_result(block, slot);
            const std::vector<unsigned char> expected_state = exported_state(slot);
            restore_state(start, slot);
            const algorithmTarget got = get_algorithm_result(block, slot);
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << "block " << b << " slot " << slot << ", " << width_name();
            ASSERT_TRUE(exported_state(slot) == expected_state)
                << "block " << b << " slot " << slot << ", " << width_name();
            if (got.sqdValid)
                for (int c = 0; c < 2; ++c) ++windows[std::min(got.sqd[c], 5)];
        }
    for (int code : {0, 2, 3, 4, 5}) EXPECT_GT(windows[code], 5) << "windows of code " << code;
}

TEST(Stats, TwoSeriesAtOnceEqualTheLiteralMeanAndDeviationOfEach) {
    // The mean and deviation written out, against both lanes of cal_std_pair,
    // on series of different lengths with awkward values in one of them.
    const auto literal = [](const std::vector<double> &x, double *r) {
        double sum = 0.0, var = 0.0;
        for (double v : x) sum += v;
        r[0] = sum / static_cast<double>(x.size());
        for (double v : x) var += (v - r[0]) * (v - r[0]);
        r[1] = alg::math::pow_half(var / static_cast<double>(x.size() - 1));
    };
    for (int len : {1, 2, 3, 512}) {
        std::vector<double> a = eeg_like(len, 31), b = eeg_like(len, 32, 1e6);
        for (int variant = 0; variant < 3; ++variant) {
            if (variant == 1) b[0] = std::nan("");
            if (variant == 2) b[0] = HUGE_VAL, a[0] = -0.0;
            double want_a[2], want_b[2], got_a[2], got_b[2];
            literal(a, want_a);
            literal(b, want_b);
            alg::cal_std_pair(a.data(), b.data(), len, got_a, got_b);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(alg::bits_of(got_a[k]), alg::bits_of(want_a[k])) << len << " " << variant;
                EXPECT_EQ(alg::bits_of(got_b[k]), alg::bits_of(want_b[k])) << len << " " << variant;
            }
        }
    }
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
