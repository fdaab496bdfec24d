// Whole synthetic recordings through sleep_detect: 20-45 Hz power that steadies
// or falls so that a spectral test fires, 11-15 Hz bursts at chosen times, and
// bad stretches; the sleep point is checked against the spindle it was built
// to come from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "alg_algorithm.h"
#include "alg_numeric.h"
#include "dsp/sort.h"
#include "sleep/sleep_fixture.h"

namespace {

using sleeptest::sine;
using sleeptest::SleepTest;

struct Stretch {
    double start, length;  // seconds
    double end() const { return start + length; }
    bool covers(double t) const { return t >= start && t < start + length; }
};

struct Night {
    std::function<double(double)> beta;  // 30 Hz amplitude at time t (s)
    std::vector<Stretch> spindles;       // 13 Hz bursts of amplitude 20
    std::vector<Stretch> bad;            // samples jumping by 1600
    double seconds;
};

// FP7; FP8 carries the same at 0.8.
double sample(const Night &night, long n, uint32_t &seed) {
    const double t = static_cast<double>(n) / sleeptest::kRate;
    seed = seed * 1664525u + 1013904223u;
    double x = night.beta(t) * std::sin(2 * sleeptest::kPi * 30 * t) + sine(6, 9, n) +
               2.0 * ((seed >> 8) / 16777216.0 - 0.5);
    for (const Stretch &s : night.spindles)
        if (s.covers(t)) x += sine(20, 13, n);
    for (const Stretch &s : night.bad)
        if (s.covers(t)) x += (n % 2) ? 800 : -800;
    return x;
}

// Runs the night from a detector at rest and returns sleep_detect's results, one per block.
std::vector<int> run(const Night &night) {
    sleeptest::clear_detector();
    reset_sleep();
    const long blocks = static_cast<long>(night.seconds * sleeptest::kRate) / 16;
    std::vector<int> points;
    uint32_t seed = 1;
    for (long b = 0; b < blocks; ++b) {
        double block[2][16];
        for (int j = 0; j < 16; ++j) {
            block[0][j] = sample(night, b * 16 + j, seed);
            block[1][j] = 0.8 * block[0][j];
        }
        points.push_back(sleep_detect(block));
    }
    return points;
}

// Bursts of 1.2 s every 10 s from `first` seconds on.
std::vector<Stretch> spindle_train(double first, int count) {
    std::vector<Stretch> s;
    for (int k = 0; k < count; ++k) s.push_back({first + 10 * k, 1.2});
    return s;
}

long samples(double seconds) { return static_cast<long>(seconds * sleeptest::kRate); }

// The sleep point appears at one block and stays; returns that block's index.
size_t expect_zero_then_constant(const std::vector<int> &points) {
    size_t first = 0;
    while (first < points.size() && points[first] == 0) ++first;
    EXPECT_LT(first, points.size()) << "no sleep point";
    for (size_t b = first; b < points.size(); ++b)
        EXPECT_EQ(points[b], points[first]) << "block " << b;
    return first;
}

// A spindle's end is found when the 100 ms measure falls below the threshold:
// after the burst ends, by the filters' decay, and on a block boundary.
void expect_end_of(int point, const Stretch &burst) {
    EXPECT_EQ(point % 16, 0);
    EXPECT_GE(point, samples(burst.end()));
    EXPECT_LE(point, samples(burst.end() + 0.5));
}

// First spectral test at its earliest: the history is full at the 360th step
// (block 5760, sample 92160), and the time is 180 steps earlier.
constexpr int kEarliestTest = 92160 - 46080;

TEST_F(SleepTest, SteadyPowerFiresTheStabilityTestAndSixSpindlesGiveTheSleepPoint) {
    const Night night{[](double) { return 2.0; }, spindle_train(380, 6), {}, 460};
    const std::vector<int> points = run(night);
    EXPECT_EQ(cfg_spindle.psd_stability[0], kEarliestTest);
    EXPECT_GT(cfg_spindle.psd_stability[1], 0.0);
    EXPECT_EQ(cfg_spindle.psd_downtrend[1], 0.0);
    EXPECT_EQ(cfg_spindle.start_count, kEarliestTest);

    const size_t found = expect_zero_then_constant(points);
    expect_end_of(points[found], night.spindles[4]);
    expect_end_of(cfg_spindle.spindle_catch[5], night.spindles[5]);
    EXPECT_EQ(static_cast<long>(found + 1) * 16, cfg_spindle.spindle_catch[5])
        << "found at the end of the sixth";
    for (int k = 0; k < 6; ++k)
        expect_end_of(cfg_spindle.spindle_catch[k], night.spindles[static_cast<size_t>(k)]);
}

TEST_F(SleepTest, FallingPowerFiresTheDowntrendTest) {
    // Strong and varying 30 Hz power for 150 s, then weak and steady.
    const auto beta = [](double t) {
        if (t >= 150) return 2.0;
        return static_cast<long>(t / 4) % 2 ? 5.0 : 7.0;
    };
    const Night night{beta, spindle_train(400, 6), {}, 470};
    const std::vector<int> points = run(night);
    EXPECT_EQ(cfg_spindle.psd_downtrend[0], kEarliestTest);
    EXPECT_EQ(cfg_spindle.psd_stability[1], 0.0);
    // The boundary value is the weak power: about 0.0193 * amplitude^2 (53 bins).
    EXPECT_NEAR(cfg_spindle.psd_downtrend[1], 0.0193 * 4, 0.02);
    const size_t found = expect_zero_then_constant(points);
    expect_end_of(points[found], night.spindles[4]);
}

TEST_F(SleepTest, BadStretchInsideASpindleDropsIt) {
    // The third burst is hit by a bad stretch: the measure holds its high value
    // through the hold-off (over 2 s), the candidate is too long and dropped.
    std::vector<Stretch> train = spindle_train(380, 7);
    const Night night{[](double) { return 2.0; }, train, {{train[2].start + 0.6, 0.5}}, 470};
    const std::vector<int> points = run(night);
    const size_t found = expect_zero_then_constant(points);
    expect_end_of(points[found], night.spindles[5]);
    for (int k : {0, 1})
        expect_end_of(cfg_spindle.spindle_catch[k], night.spindles[static_cast<size_t>(k)]);
    expect_end_of(cfg_spindle.spindle_catch[2], night.spindles[3]);
}

TEST_F(SleepTest, TooLongAndTooShortBurstsAreNotCounted) {
    std::vector<Stretch> train = spindle_train(380, 6);
    train.insert(train.begin() + 2, {403, 4.0});     // far too long
    train.insert(train.begin() + 4, {415.5, 0.02});  // far too short
    const Night night{[](double) { return 2.0; }, train, {}, 460};
    const std::vector<int> points = run(night);
    const size_t found = expect_zero_then_constant(points);
    expect_end_of(points[found], train[6]);  // the fifth burst of regular length
}

TEST_F(SleepTest, ResetStartsTheSearchAgain) {
    const Night night{[](double) { return 2.0; }, spindle_train(380, 6), {}, 460};
    run(night);
    ASSERT_NE(cfg_spindle.sleep_point, 0);
    reset_sleep();
    const double quiet[2][16] = {};
    EXPECT_EQ(sleep_detect(quiet), 0);
    EXPECT_EQ(g_time_index, 16);
}

// An hour with spindles and bad stretches, the threshold checked against a
// median selected afresh on every block that renews it; on the way the history
// is written from outside (a reset, one value, a NaN that then moves through),
// as direct callers and state restores do.
TEST_F(SleepTest, ThresholdEqualsTheSelectedMedianOnEveryRenewalOfANight) {
    Night night{
        [](double t) { return 2.0 + std::sin(t / 600); }, spindle_train(400, 300), {}, 3600};
    for (double t = 900; t < 3600; t += 700) night.bad.push_back({t, 3});
    const long blocks = samples(night.seconds) / 16;
    uint32_t seed = 5;
    long renewals = 0;
    std::vector<double> copy(1875);
    for (long b = 0; b < blocks; ++b) {
        if (b == 12000) reset_sleep();
        if (b == 20000) cfg_spindle.spindle_rms_catch[1000] = 0.5;
        if (b == 30000) cfg_spindle.spindle_rms_catch[1870] = std::nan("");
        double block[2][16];
        for (int j = 0; j < 16; ++j) {
            block[0][j] = sample(night, b * 16 + j, seed);
            block[1][j] = 0.8 * block[0][j];
        }
        const double before = cfg_spindle.rms_base;
        sleep_detect(block);
        if (cfg_s.count != 1 || cfg_spindle.spindle_rms_catch[0] == 0) {
            ASSERT_EQ(alg::bits_of(cfg_spindle.rms_base), alg::bits_of(before)) << "block " << b;
            continue;
        }
        ++renewals;
        std::memcpy(copy.data(), cfg_spindle.spindle_rms_catch, sizeof(double) * 1875);
        const double median = alg::median_in(copy.data(), 1875, copy.data());
        ASSERT_EQ(alg::bits_of(cfg_spindle.rms_base), alg::bits_of(1.5 * median)) << "block " << b;
    }
    EXPECT_GT(renewals, 2000);
}

}  // namespace
