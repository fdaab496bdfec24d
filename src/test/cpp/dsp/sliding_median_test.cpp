// The followed median of a sliding history against selection afresh, through
// ordinary steps and every way the history can change behind its back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "alg_numeric.h"
#include "dsp/sliding_median.h"
#include "dsp/sort.h"
#include "support/exchange_sort.h"

namespace {

constexpr int kLen = 1875;

// A history, its follower, and a source of values with many repeats and both zeros.
struct Bench {
    std::vector<double> history = std::vector<double>(kLen, 0.0);
    std::vector<double> work = std::vector<double>(kLen);
    alg::SlidingMedian<kLen> follower;
    uint32_t seed = 99;

    uint32_t next(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
    double value() {
        switch (next(8)) {
            case 0:
                return 0.0;
            case 1:
                return -0.0;
            case 2:
                return static_cast<double>(next(5));  // repeats
            default:
                return 1.0 + next(1u << 20) / 4096.0;
        }
    }
    // One detector step: the history moves on, a new value or the last one kept.
    void step(bool keep_last = false) {
        std::memmove(history.data(), history.data() + 1, sizeof(double) * (kLen - 1));
        follower.shifted();
        if (!keep_last) history[kLen - 1] = value();
    }
    // The follower's median against selection on a copy, bit for bit.
    void check(const char *what, int at) {
        std::vector<double> copy = history;
        const double expected = alg::median_in(copy.data(), kLen, copy.data());
        const double got = follower.median(history.data(), work.data());
        ASSERT_EQ(alg::bits_of(got), alg::bits_of(expected)) << what << " at step " << at;
    }
};

TEST(SlidingMedian, EqualsSelectionAfterEveryKindOfChange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bench b;
    for (int i = 0; i < kLen; ++i) b.history[static_cast<size_t>(i)] = b.value();
    int at = 0;
    // Stretches of 16 steps between medians, as the detector takes them, and
    // between the stretches one change of the history from outside.
    for (int round = 0; round < 240; ++round) {
        const int steps = round % 5 == 0 ? 1 + static_cast<int>(b.next(40)) : 16;
        for (int s = 0; s < steps; ++s, ++at) b.step(b.next(4) == 0);
        const char *what = "steps";
        switch (round % 12) {
            case 1:
                b.history[b.next(kLen)] = b.value();
                what = "one value written";
                break;
            case 3:
                b.history[b.next(kLen)] = nan;
                what = "a NaN written";
                break;
            case 5:
                b.history.assign(kLen, 0.0);
                b.history[kLen - 1] = 2.0;
                what = "history reset";
                break;
            case 7:
                for (int s = 0; s < 16; ++s, ++at) b.step();
                b.history[kLen - 1] = nan;  // enters at the newest end and moves through
                what = "a NaN entering";
                break;
            case 9:
                b.check("twice without a step", at);
                break;
            case 11:
                // A median landing on a zero: most of the history zeros of both signs.
                for (int i = 0; i < kLen; ++i)
                    b.history[static_cast<size_t>(i)] = i % 3 == 0 ? 5.0 : (b.next(2) ? 0.0 : -0.0);
                what = "zeros in the middle";
                break;
            default:
                break;
        }
        b.check(what, at);
    }
}

TEST(SlidingMedian, EqualsTheExchangeSortOnANight) {
    // Spindle-like measures over 40 renewals: the literal sort decides.
    Bench b;
    for (int i = 0; i < kLen; ++i) b.history[static_cast<size_t>(i)] = 1.0 + b.next(1000) / 8.0;
    for (int renewal = 0; renewal < 40; ++renewal) {
        for (int s = 0; s < 16; ++s) b.step(renewal % 3 == 0 && s < 4);
        const double literal = oracle::median(b.history.data(), kLen);
        EXPECT_EQ(alg::bits_of(b.follower.median(b.history.data(), b.work.data())),
                  alg::bits_of(literal))
            << "renewal " << renewal;
    }
}

}  // namespace
