// Spindle features: the small routines, the window, the spectral step with its
// two tests, and the per-block measure with its threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "alg_algorithm.h"
#include "sleep/sleep_fixture.h"
#include "sleep/sleep_internal.h"
#include "support/exchange_sort.h"

namespace {

using sleeptest::Block;
using sleeptest::kPi;
using sleeptest::make_block;
using sleeptest::sine;
using sleeptest::SleepTest;

// NaN compares unequal even to itself, so results that may be NaN are tested with isnan and not
// with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The comparison is exact, not within a tolerance, so a change to one table must be made to the
// other as well.
TEST(SleepWindowTest, SameValuesAsTheBandSpectrumWindow) {
    // The values themselves are checked against the formula with `window`.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(window_s[i], window[i]) << i;
}

TEST(SleepStatsTest, SmallRoutines) {
    // Zeros count in the divisor: (9 + 16) / 2 = 12.5 over two samples, but 25 / 4 = 6.25 over
    // four.
    const double rms[] = {3, -4, 0, 0};
    EXPECT_EQ(cal_rms_s(rms, 2), std::sqrt(12.5));
    EXPECT_EQ(cal_rms_s(rms, 4), std::sqrt(6.25));
    // With a null pointer the length has to be checked before the first read; the result for no
    // samples is NaN, not 0.
    for (int len : {0, -1, std::numeric_limits<int>::min()})
        EXPECT_TRUE(std::isnan(cal_rms_s(nullptr, len))) << "no samples, len " << len;

    // Both arrays are unsorted. The even length averages the two middle values of 1 2 3 4, which
    // gives 2.5.
    const double odd[] = {3, 1, 2}, even[] = {4, 1, 3, 2};
    EXPECT_EQ(median_s(odd, 3), 2.0);
    EXPECT_EQ(median_s(even, 4), 2.5);
    EXPECT_TRUE(std::isnan(median_s(odd, 0)));

    // The mean is 5 and the squared deviations add up to 32. The divisor is n - 1 = 7, so this is
    // the sample deviation, not the population one.
    const double spread[] = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_EQ(cal_std_s(spread, 8), std::pow(32.0 / 7.0, 0.5));
}

TEST(SleepStatsTest, MedianAgreesWithTheLiteralSortOnAwkwardInput) {
    std::vector<double> v(1875);
    // The fixed seed and the modulo 2^32 wrap of unsigned arithmetic give the same data on every
    // run.
    unsigned seed = 7;
    for (double &x : v) {
        seed = seed * 1103515245u + 12345u;
        // Yields 50 possible values from -3 to 9.25 in steps of 0.25, all exact in binary, so the
        // ties are true ties.
        x = static_cast<double>((seed >> 16) % 50) * 0.25 - 3;  // many ties
    }
    v[10] = -0.0;
    v[11] = 0.0;
    EXPECT_EQ(median_s(v.data(), 1875), oracle::median(v.data(), 1875));
    // A NaN makes the order depend on how the sort compares. The test therefore asks only for the
    // same result as the literal sort, where two NaNs also count as agreement.
    v[900] = kNaN;
    v[1500] = kNaN;
    const double with_nan = median_s(v.data(), 1875);
    const double literal = oracle::median(v.data(), 1875);
    EXPECT_TRUE(with_nan == literal || (std::isnan(with_nan) && std::isnan(literal)));
    // The first 11 values end with the -0.0 at index 10 and contain no NaN, which checks a short
    // odd length on the same data.
    EXPECT_EQ(median_s(v.data(), 11), oracle::median(v.data(), 11));
}

TEST(SleepStatsTest, PercentilesOfOneHundredEighty) {
    std::vector<double> v(180);
    std::iota(v.begin(), v.end(), 1.0);  // 1..180, shuffled
    // Each step only swaps two elements, so v stays a permutation of 1..180 whatever the index
    // formula gives.
    for (size_t i = 0; i < v.size(); ++i) std::swap(v[i], v[(i * 97) % v.size()]);
    const std::vector<double> before = v;
    // In sorted order the value equals its rank, so 20 percent of 180 is rank 36 and 80 percent is
    // rank 144. Other percentages, even 50, return -1.
    EXPECT_EQ(prctile_c(v.data(), 20), 36.0);
    EXPECT_EQ(prctile_c(v.data(), 80), 144.0);
    for (int p : {50, 0, 21, -20}) EXPECT_EQ(prctile_c(v.data(), p), -1.0) << p;
    EXPECT_EQ(v, before) << "the input is read only";
}

TEST(SleepStatsTest, AscendingSortKeepsTiesAndPutsNaNLast) {
    // The three zeros compare equal but differ in sign, so their signs show whether ties kept
    // their input order: 0.0, -0.0, 0.0.
    double v[] = {3, 0.0, kNaN, -1, -0.0, 2, 0.0};
    sort_ascend_s(v, 7);
    const double sorted[] = {-1, 0.0, -0.0, 0.0, 2, 3};
    // Stops before the last element, because the NaN there would fail an equality check. EXPECT_EQ
    // takes 0.0 and -0.0 as equal, hence the separate signbit check.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i], sorted[i]) << i;
        EXPECT_EQ(std::signbit(v[i]), std::signbit(sorted[i])) << i;
    }
    EXPECT_TRUE(std::isnan(v[6]));
}

// The windowed transform of an impulse: every bin has the impulse's weight.
TEST(SleepSpectrumTest, ImpulseGivesAFlatSpectrum) {
    double x[512] = {};
    // An impulse at any position has the same magnitude in every bin, since the position changes
    // only the phase. The transform overwrites x with those magnitudes.
    x[255] = 2;
    alg_fft_sleep_s(x);
    // The scale factor must be the float 1.586f widened to double. It differs from the double
    // 1.586 by about 3e-8, far more than the 1e-12 tolerance.
    const double expected = 2 * 0.999991 * static_cast<double>(1.586f);
    for (int i = 0; i < 512; ++i) ASSERT_NEAR(x[i], expected, 1e-12) << i;
}

// The band mean of the spectral step against a direct DFT in long double.
TEST_F(SleepTest, BandMeanMatchesADirectTransform) {
    // At 250 samples per second a bin is about 0.488 Hz wide, so bins 41 to 93 span about 20.0 to
    // 45.4 Hz. The 31.3 and 21 Hz sines lie inside and the 10 Hz one outside.
    for (int i = 0; i < 512; ++i)
        g_data_filt1_s[0][i] = sine(3, 31.3, i) + sine(1, 21, i) + sine(5, 10, i);
    long double sum = 0;
    for (int k = 41; k <= 93; ++k) {
        long double re = 0, im = 0;
        for (int i = 0; i < 512; ++i) {
            const long double x = g_data_filt1_s[0][i] * window_s[i] * 1.586f;
            re += x * std::cos(2 * kPi * k * i / 512.0L);
            im -= x * std::sin(2 * kPi * k * i / 512.0L);
        }
        // One-sided power density: the factor 2 stands for the negative frequencies, and the
        // divisor is the length times the sampling rate.
        sum += 2 * (re * re + im * im) / (512 * 250.0L);
    }
    // Bins 41 to 93 inclusive are 53 bins.
    const double expected = static_cast<double>(sum / 53);
    EXPECT_NEAR(alg::sleep::band_mean(), expected, expected * 1e-7);
}

// Puts the running median out of play: the band mean becomes psd_high.
void push_step(double m) {
    std::memset(cfg_spindle.psd_med_catch, 0, sizeof cfg_spindle.psd_med_catch);
    alg::sleep::spectral_update(m);
}

TEST_F(SleepTest, HighFrequencyCheckFlagsAboveOne) {
    struct Case {
        double m;
        int flagged;
    };
    // nextafter gives the smallest double above 1, which pins the limit as strict. NaN fails the
    // comparison and so raises no flag.
    for (const Case c :
         {Case{1.0, 0}, Case{std::nextafter(1.0, 2.0), 1}, Case{0.2, 0}, Case{kNaN, 0}}) {
        // The values are assigned by position, so the order of the struct's fields matters here.
        // The two delays start at 96 and 80 so that a reset to 0 can be seen.
        cfg_s = {0, 3, 0, 96, 0, 80, 0};
        alg::sleep::spectral_update(c.m);
        EXPECT_EQ(cfg_s.sqd_flag, c.flagged) << c.m;
        EXPECT_EQ(cfg_s.poor_signal_flag, c.flagged) << c.m;
        EXPECT_EQ(cfg_s.sqd_delay, c.flagged ? 0 : 96) << c.m;
        EXPECT_EQ(cfg_s.poor_delay, c.flagged ? 0 : 80) << c.m;
    }
}

TEST_F(SleepTest, PsdHighIsTheLatestMeanUntilElevenThenTheirMedian) {
    const double means[] = {0.5, 0.1, 0.9, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6, 0.05, 0.95, 0.01, 0.99};
    for (int k = 0; k < 10; ++k) {
        alg::sleep::spectral_update(means[k]);
        EXPECT_EQ(cfg_spindle.psd_high, means[k]) << "step " << k + 1;
        EXPECT_EQ(cfg_spindle.psd_catch[359], means[k]);
    }
    // The 11 means 0.5 .. 0.95 sorted: 0.05 0.1 0.2 0.3 0.4 [0.5] 0.6 0.7 0.8 0.9 0.95.
    alg::sleep::spectral_update(means[10]);
    // The eleventh mean is 0.95, yet psd_high becomes 0.5: from this step on the median replaces
    // the latest mean.
    EXPECT_EQ(cfg_spindle.psd_high, 0.5);
    // 0.5 drops out, 0.01 comes in: 0.01 0.05 0.1 0.2 0.3 [0.4] 0.6 ...
    alg::sleep::spectral_update(means[11]);
    EXPECT_EQ(cfg_spindle.psd_high, 0.4);
    // 0.1 out, 0.99 in: 0.01 0.05 0.2 0.3 0.4 [0.6] 0.7 0.8 0.9 0.95 0.99.
    alg::sleep::spectral_update(means[12]);
    EXPECT_EQ(cfg_spindle.psd_high, 0.6);
    // The two buffers hold different things. psd_catch keeps psd_high, so step 11 left 0.5 there
    // and not its mean 0.95, while psd_med_catch keeps the raw means, the newest being 0.99.
    EXPECT_EQ(cfg_spindle.psd_catch[357], 0.5);
    EXPECT_EQ(cfg_spindle.psd_med_catch[10], 0.99);
}

// Gives 90 of each value, a at even indexes and b at odd ones, so the last element is b.
std::vector<double> alternating(double a, double b) {
    std::vector<double> v(180);
    for (size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? b : a;
    return v;
}

// Sets the history so that the next step's append (band mean next[179]) leaves
// the older half equal to prev and the newer half equal to next, and runs it.
void step_into_history(const std::vector<double> &prev, const std::vector<double> &next) {
    // Element 0 is shifted out by the append. What stood at 1..180 lands in 0..179, and
    // next[0..178] lands in 180..358, with the new mean at 359.
    cfg_spindle.psd_catch[0] = 1;
    for (size_t i = 0; i < 180; ++i) cfg_spindle.psd_catch[1 + i] = prev[i];
    for (size_t i = 0; i < 179; ++i) cfg_spindle.psd_catch[181 + i] = next[i];
    push_step(next[179]);
}

TEST_F(SleepTest, NoTestUntilTheHistoryIsFull) {
    // Steady values that fire the stability test once it runs.
    for (int i = 2; i < 360; ++i) cfg_spindle.psd_catch[i] = i % 2 ? 0.505 : 0.495;
    // A deviation cannot be negative, so -1 still standing after the step shows that nothing was
    // computed.
    cfg_spindle.psd_std = -1;
    // The loop above filled 358 values; this step makes 359 and leaves element 0 at zero. The next
    // step moves 0.495 into element 0, and the tests run for the first time.
    push_step(0.495);
    EXPECT_EQ(cfg_spindle.psd_catch[0], 0.0) << "359 values";
    EXPECT_EQ(cfg_spindle.psd_std, -1.0) << "no test ran";
    EXPECT_EQ(cfg_spindle.psd_stability[1], 0.0);
    push_step(0.505);
    EXPECT_NE(cfg_spindle.psd_catch[0], 0.0);
    // The older half alternates 0.495, 0.505: deviations of +-0.005.
    EXPECT_NEAR(cfg_spindle.psd_std, 0.005 * std::sqrt(180.0 / 179.0), 1e-12);
    EXPECT_EQ(cfg_spindle.psd_stability[1], cfg_spindle.psd_std);
}

// The trend fires when the newer half's 80th percentile lies strictly below the older half's 20th
// and its deviation is strictly smaller. For 9, 9.5 that is 9.5 < 10 and about 0.25 < 0.5; the
// other cases each break one condition.
TEST_F(SleepTest, DowntrendTestAndItsBoundaries) {
    struct Case {
        const char *what;
        std::vector<double> next;
        double downtrend;
    };
    // prev alternates 10, 11: p20 = 10, deviation 0.5 * sqrt(180/179), and its
    // last value (psd_catch[179]) is 11.
    const std::vector<Case> cases = {
        {"lower and steadier", alternating(9, 9.5), 11},
        {"p20 equal to n80", alternating(9.5, 10), 0},
        {"equal deviations", alternating(8, 9), 0},
        {"higher", alternating(11, 11.2), 0},
    };
    for (const Case &c : cases) {
        // Needed between cases: the first case fires, and a fired test stops the spectral step for
        // later ones.
        sleeptest::clear_detector();
        step_into_history(alternating(10, 11), c.next);
        EXPECT_EQ(cfg_spindle.psd_downtrend[1], c.downtrend) << c.what;
        EXPECT_EQ(cfg_spindle.psd_stability[1], 0.0) << c.what;
    }
}

TEST_F(SleepTest, StabilityTestFiresStrictlyBetweenZeroAndLimit) {
    // d, -d, d, -d and 176 zeros: a deviation of exactly 0.015 for this d.
    const double d_limit = 0.10034316120194739;
    // The first element is d and not zero, so element 0 of the history is non-zero after the
    // append although zeros follow it.
    auto with_deviation = [](double d, double base) {
        std::vector<double> v(180, base);
        for (size_t i = 0; i < 4; ++i) v[i] = base + (i % 2 ? -d : d);
        return v;
    };
    // The boundary case is only meaningful if this d rounds to exactly 0.015 here: 4 * d * d / 179
    // = 0.015 squared.
    ASSERT_EQ(cal_std_s(with_deviation(d_limit, 0).data(), 180), 0.015);
    struct Case {
        const char *what;
        std::vector<double> prev;
        bool fires;
    };
    const std::vector<Case> cases = {
        {"exactly 0.015", with_deviation(d_limit, 0), false},
        {"just below 0.015", with_deviation(d_limit * 0.999, 0), true},
        {"above 0.015", with_deviation(d_limit * 1.001, 0), false},
        {"exactly 0", std::vector<double>(180, 2.0), false},
        {"just above 0", with_deviation(1e-9, 2.0), true},
    };
    for (const Case &c : cases) {
        sleeptest::clear_detector();
        step_into_history(c.prev, std::vector<double>(180, 50));  // no downtrend
        const double s = cal_std_s(c.prev.data(), 180);
        EXPECT_EQ(cfg_spindle.psd_std, s) << c.what;
        EXPECT_EQ(cfg_spindle.psd_stability[1], c.fires ? s : 0.0) << c.what;
        EXPECT_EQ(cfg_spindle.psd_downtrend[1], 0.0) << c.what;
    }
}

TEST_F(SleepTest, AfterATestFiredTheSpectralStepStops) {
    for (int which = 0; which < 2; ++which) {
        sleeptest::clear_detector();
        (which == 0 ? cfg_spindle.psd_downtrend : cfg_spindle.psd_stability)[1] = 0.25;
        cfg_spindle.psd_catch[359] = 7;
        cfg_spindle.psd_med_catch[10] = 8;
        cfg_spindle.psd_high = 9;
        // With count at 5 the timer comes due when 5 + b is a multiple of 16, at blocks 11 and 27,
        // so a step that still ran would have had two chances to change the values below.
        cfg_s.count = 5;
        for (int b = 1; b <= 40; ++b) {
            // 30 Hz power far above the limit: a running step would flag it.
            const Block block = make_block(b * 16, [](long n, int) { return sine(90, 30, n); });
            spindle_feature(block.x, 16);
            ASSERT_EQ(cfg_s.psd_timer, (b == 11 || b == 27) ? 1 : 0) << "block " << b;
        }
        EXPECT_EQ(cfg_spindle.psd_catch[359], 7.0);
        // An append would have shifted the 7 into this element.
        EXPECT_EQ(cfg_spindle.psd_catch[358], 0.0);
        EXPECT_EQ(cfg_spindle.psd_med_catch[10], 8.0);
        EXPECT_EQ(cfg_spindle.psd_high, 9.0);
        // The sine stays far below the raw check's limits, so only the spectral step could have
        // set this flag.
        EXPECT_EQ(cfg_s.sqd_flag, 0);
    }
}

// A clean 13 Hz signal: every block a good, non-zero measure.
Block spindle_band_block(int b) {
    // Block b starts at sample 16 * b, so consecutive blocks join into one unbroken sine.
    return make_block(static_cast<long>(b) * 16, [](long n, int) { return sine(20, 13, n); });
}

TEST_F(SleepTest, ThresholdRenewedOnceTheMeasuresCoverTwoMinutes) {
    reset_sleep();
    // The first measure reaches element 0 at block 1875; count is 0 at blocks 1, 17, ...
    for (int b = 1; b <= 1921; ++b) {
        // A median of RMS values cannot be negative, so -1 marks the blocks that did not renew the
        // threshold.
        cfg_spindle.rms_base = -1;
        const Block block = spindle_band_block(b);
        spindle_feature(block.x, 16);
        ASSERT_EQ(cfg_spindle.spindle_rms_catch[0] != 0, b >= 1875) << "block " << b;
        // Being full is not enough: 1874 is no multiple of 16, so the first renewal comes at block
        // 1889, then at 1905 and 1921. 1875 blocks of 16 samples are 30000 samples, or 120 s.
        const bool renewed = b >= 1875 && (b - 1) % 16 == 0;
        ASSERT_EQ(cfg_spindle.rms_base,
                  renewed ? 1.5 * oracle::median(cfg_spindle.spindle_rms_catch, 1875) : -1.0)
            << "block " << b;
    }
}

TEST_F(SleepTest, MeasureIsTheRmsOfTheNewest100ms) {
    // 40 blocks are 640 samples, enough to fill the 512-sample window and let the filters settle.
    for (int b = 0; b < 40; ++b) {
        const Block block = spindle_band_block(b);
        spindle_feature(block.x, 16);
    }
    double sum = 0;
    // The newest 25 samples are 0.1 s at 250 per second. They are added oldest first, because the
    // exact comparison below depends on the order of summation.
    for (int i = 487; i < 512; ++i) sum += g_data_filt2_s[0][i] * g_data_filt2_s[0][i];
    EXPECT_EQ(cfg_spindle.spindle_rms, std::sqrt(sum / 25));
    // A sine of amplitude 20 has an RMS of about 14.1. The wide tolerance is needed because 25
    // samples cover only 1.3 periods, so the measure varies with phase.
    EXPECT_NEAR(cfg_spindle.spindle_rms, 20 / std::sqrt(2.0), 1.0) << "13 Hz passes";
    EXPECT_EQ(cfg_spindle.spindle_rms_catch[1874], cfg_spindle.spindle_rms);
}

TEST_F(SleepTest, BadBlockHoldsTheMeasure) {
    for (int i = 0; i < 1875; ++i) cfg_spindle.spindle_rms_catch[i] = 1 + i;
    // Differs on purpose from the newest history value, 1875, to show which of the two is
    // repeated.
    cfg_spindle.spindle_rms = 42;
    cfg_s.sqd_flag = 1;  // a raw hold-off is running
    const Block block = spindle_band_block(3);
    spindle_feature(block.x, 16);
    EXPECT_EQ(cfg_s.bad_flag, 1);
    EXPECT_EQ(cfg_spindle.spindle_rms, 42.0);
    // The history still moves on by one: its own newest value is repeated, not the 42, and the
    // oldest value, 1, drops out.
    EXPECT_EQ(cfg_spindle.spindle_rms_catch[1874], 1875.0);
    EXPECT_EQ(cfg_spindle.spindle_rms_catch[1873], 1875.0);
    EXPECT_EQ(cfg_spindle.spindle_rms_catch[0], 2.0);
}

}  // namespace
