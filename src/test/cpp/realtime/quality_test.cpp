// Signal-quality codes, the spectrum of the interference test, and the
// poor-signal hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "realtime_fixtures.h"

namespace {

using namespace rt_test;
using Window = std::vector<double>;

// Alternating 0 / 3: no jump, no flat stretch, no interference.
Window zigzag(double low = 0.0, double step = 3.0) {
    Window x(512);
    for (int i = 0; i < 512; ++i) x[static_cast<size_t>(i)] = low + step * (i % 2);
    return x;
}

Window with(Window x, const std::function<void(Window &)> &edit) {
    edit(x);
    return x;
}

// Level plus a 10 Hz sine of amplitude 40, with `high` of the newest samples
// raised by 100 (so above 201600 when level is 201550).
Window saturated(int high) {
    Window x = sine(512, 10.0, 40.0);
    for (int i = 0; i < 512; ++i)
        x[static_cast<size_t>(i)] += 201550.0 + (i >= 512 - high ? 100 : 0);
    return x;
}

TEST(Quality, CodesOfBothModels) {
    const Window tone10 = sine(512, 10.0, 100.0);
    const Window hum25 = sine(512, 25.0, 100.0), hum50 = sine(512, 50.0, 100.0);
    struct Case {
        const char *name;
        Window x;
        int other, eeg_m;  // expected code for the ordinary and the EEG-M model
    };
    const Case cases[] = {
        {"10 Hz tone", tone10, 0, 0},
        {"all zeros", Window(512, 0.0), 5, 1},
        {"25 Hz hum", hum25, 2, 2},
        {"50 Hz hum", hum50, 3, 3},
        {"jump of 1500 in the newest half",
         with(tone10,
              [](Window &x) {
                  for (int i = 400; i < 512; ++i) x[static_cast<size_t>(i)] += 1500;
              }),
         4, 4},
        {"flat stretch of 20 samples",
         with(tone10,
              [](Window &x) {
                  for (int i = 300; i < 320; ++i) x[static_cast<size_t>(i)] = 7.0;
              }),
         5, 5},
        {"129 saturated samples", saturated(129), 1, 0},
        {"exactly 128 saturated samples", saturated(128), 0, 0},
        {"jump of exactly 1000",
         with(zigzag(),
              [](Window &x) {
                  for (int i = 400; i < 512; ++i) x[static_cast<size_t>(i)] = 1003.0 - 3 * (i % 2);
              }),
         0, 0},
        {"jump of 1001",
         with(zigzag(),
              [](Window &x) {
                  for (int i = 400; i < 512; ++i) x[static_cast<size_t>(i)] = 1004.0 - 3 * (i % 2);
              }),
         4, 4},
        // The newest 255 samples range over 10 only; sample 0 decides the EEG-M range.
        {"range 10, sample 0 at 30 away", with(zigzag(0.0, 10.0), [](Window &x) { x[0] = 40.0; }),
         0, 0},
        {"range 10, sample 0 inside", with(zigzag(0.0, 10.0), [](Window &x) { x[0] = 5.0; }), 0, 1},
        // A jump in the older half passes the window without the interference tests.
        {"50 Hz hum with a jump of 1500 at 100/101",
         with(hum50,
              [](Window &x) {
                  for (int i = 101; i < 512; ++i) x[static_cast<size_t>(i)] += 1500;
              }),
         0, 0},
        {"NaN sample: no test fires",
         with(tone10, [](Window &x) { x[300] = std::numeric_limits<double>::quiet_NaN(); }), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(eeg_detect(c.x.data(), 512, 0), c.other) << c.name;
        EXPECT_EQ(eeg_detect(c.x.data(), 512, 1), c.eeg_m) << c.name << " (EEG-M)";
    }
    // Any other model answer selects the ordinary model.
    EXPECT_EQ(eeg_detect(cases[1].x.data(), 512, -1), 5);
}

// The index ranges and strict limits of the time-domain tests, where an
// off-by-one changes the code.
TEST(Quality, EdgesOfTheTimeDomainTests) {
    const Window hum50 = sine(512, 50.0, 100.0);
    // A step of 1500 from sample `first` on, over the 50 Hz hum (code 3 alone).
    const auto step_from = [&](int first) {
        return with(hum50, [first](Window &x) {
            for (int i = first; i < 512; ++i) x[static_cast<size_t>(i)] += 1500;
        });
    };
    // The 0 / 30 zigzag with samples first..last at 15, and optionally sample 511 set.
    const auto level = [](int first, int last, double newest = 15.0) {
        return with(zigzag(0.0, 30.0), [=](Window &x) {
            for (int i = first; i <= last; ++i) x[static_cast<size_t>(i)] = 15.0;
            x[511] = last == 511 ? newest : x[511];
        });
    };
    struct Case {
        const char *name;
        Window x;
        int other, eeg_m;
    };
    const Case cases[] = {
        {"jump at 255/256: older part, spectrum skipped", step_from(256), 0, 0},
        {"jump at 256/257: tested by neither step", step_from(257), 3, 3},
        {"jump at 257/258: the newest jump tested", step_from(258), 4, 4},
        {"20 level samples at the newest end", level(492, 511), 5, 5},
        {"19 level samples at the newest end", level(493, 511), 0, 0},
        {"19 differences adding up to exactly 5", level(492, 511, 20.0), 0, 0},
        {"19 differences adding up to 4.5", level(492, 511, 19.5), 5, 5},
        {"20 level samples ending at 257", level(238, 257), 5, 5},
        {"20 level samples ending at 256", level(237, 256), 0, 0},
        {"EEG-M range exactly 25", with(zigzag(0.0, 10.0), [](Window &x) { x[0] = 25.0; }), 0, 0},
        {"EEG-M range 24.5", with(zigzag(0.0, 10.0), [](Window &x) { x[0] = 24.5; }), 0, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(eeg_detect(c.x.data(), 512, 0), c.other) << c.name;
        EXPECT_EQ(eeg_detect(c.x.data(), 512, 1), c.eeg_m) << c.name << " (EEG-M)";
    }
}

// The time-domain tests written out with every sum in full: 4 a jump, 5 a flat
// stretch, 0 a good older part that skips the spectrum, -1 for the spectrum.
int literal_time_domain_code(const double *x) {
    for (int i = 511; i >= 258; --i)
        if (std::fabs(x[i] - x[i - 1]) > 1000) return 4;
    for (int j = 511; j >= 257; --j) {
        double sum = 0.0;
        for (int k = j; k >= j - 18; --k) sum += std::fabs(x[k] - x[k - 1]);
        if (sum < 5) return 5;
    }
    for (int i = 256; i >= 20; --i) {
        double sum = 0.0;
        for (int k = i; k >= i - 19; --k) {
            const double d = std::fabs(x[k] - x[k - 1]);
            if (d > 1000) return 0;
            sum += d;
        }
        if (sum < 5) return 0;
    }
    return -1;
}

TEST(Quality, TimeDomainCodesMatchTheirLiteralFormOnRandomWindows) {
    // Steps near the flat limit (about 0.26 per step), rare jumps, NaNs and
    // infinities, so that every early decision of the library is exercised.
    uint32_t seed = 77;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    int decided = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Window x(512);
        const double scale = 0.2 + 0.2 * next();
        double v = 0.0;
        for (double &s : x) {
            const double u = next();
            v += u < 0.002 ? 1500.0 : (u - 0.5) * 2 * scale * (trial % 7 == 0 ? 10 : 1);
            s = v;
        }
        if (trial % 5 == 1) x[static_cast<size_t>(next() * 512)] = std::nan("");
        if (trial % 11 == 2) x[static_cast<size_t>(next() * 512)] = HUGE_VAL;
        const int literal = literal_time_domain_code(x.data());
        const int code = eeg_detect(x.data(), 512, 0);
        if (literal >= 0) {
            ++decided;
            ASSERT_EQ(code, literal) << "trial " << trial;
        } else {
            ASSERT_TRUE(code == 0 || code == 2 || code == 3) << "trial " << trial;
        }
    }
    EXPECT_GT(decided, 1000) << "the windows reach the time-domain decisions";
}

// Windows made of exact steps from a small set, so that many 19- and 20-step
// sums land exactly on the flat limit of 5 (0.25 * 20, 0.5 * 10, 4.75 + 0.25)
// or just beside it, with a step of exactly 5, of just below 5, NaN steps and
// the jump limit itself: every shortcut of the scans must keep the decision.
TEST(Quality, TimeDomainCodesMatchTheirLiteralFormOnAdversarialWindows) {
    const double below5 = std::nextafter(5.0, 0.0);
    const double steps[] = {0.0, 0.25, 0.25, 0.25, 0.5, 0.5, 4.75, 5.0, below5, 1000.0, 1000.25};
    constexpr int kSteps = sizeof steps / sizeof steps[0];
    uint32_t seed = 4242;
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    int flat = 0, older = 0, exact_five = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        Window x(512);
        // Mostly quarter steps, with a trial-dependent share of the others; in
        // odd trials steps of 3 in the newest half leave the older half to decide.
        const int spread = 3 + trial % 9;
        double v = 100.0;
        for (size_t i = 0; i < x.size(); ++i) {
            double step = steps[next(100) < 80 ? 1 : next(std::min(spread, kSteps))];
            if (trial % 2 == 1 && i >= 258) step = 3.0;
            v += next(2) ? step : -step;
            x[i] = v;
        }
        if (trial % 13 == 3) x[static_cast<size_t>(256 + next(256))] = std::nan("");
        // Count the windows with a 20-step sum of exactly 5 somewhere.
        for (int i = 20; i < 512 && exact_five <= trial; ++i) {
            double sum = 0.0;
            for (size_t k = static_cast<size_t>(i); k + 20 > static_cast<size_t>(i); --k)
                sum += std::fabs(x[k] - x[k - 1]);
            if (sum == 5.0) ++exact_five;
        }
        const int literal = literal_time_domain_code(x.data());
        const int code = eeg_detect(x.data(), 512, 0);
        flat += literal == 5;
        older += literal == 0;
        if (literal >= 0)
            ASSERT_EQ(code, literal) << "trial " << trial;
        else
            ASSERT_TRUE(code == 0 || code == 2 || code == 3) << "trial " << trial;
    }
    EXPECT_GT(flat, 300) << "flat stretches in the newest half";
    EXPECT_GT(older, 300) << "decisions of the older half";
    EXPECT_GT(exact_five, 300) << "sums meeting the limit exactly";
}

// Jumps, level stretches one step either side of the limits, a ramp of quarter
// steps (20 of them add up to exactly 5) and NaN placed at every position of
// the window: the step sets are kept in 64-bit words gathered in four lanes,
// and every word boundary and lane must keep the decision. Over a 50 Hz hum
// (steps of 6 to 148) the undecided windows give code 3, or 0 with a NaN
// (which spreads through the transform, so no interference test holds).
TEST(Quality, TimeDomainCodesMatchTheirLiteralFormAtEveryPosition) {
    Window base = zigzag(0.0, 30.0);
    const Window hum50 = sine(512, 50.0, 100.0);
    for (size_t i = 0; i < 512; ++i) base[i] += hum50[i];
    // Samples last-steps..last set to 500 + slope * (i - first).
    const auto ramp = [&](int last, int steps, double slope) {
        Window x = base;
        for (int i = std::max(last - steps, 0); i <= last; ++i)
            x[static_cast<size_t>(i)] = 500.0 + slope * (i - (last - steps));
        return x;
    };
    int decided = 0;
    for (int k = 1; k < 512; ++k) {
        struct Case {
            std::string name;
            Window x;
            int undecided;  // the code when the time-domain tests leave it open
        };
        std::vector<Case> cases;
        cases.push_back({"jump",
                         with(base,
                              [k](Window &x) {
                                  for (size_t i = static_cast<size_t>(k); i < 512; ++i)
                                      x[i] += 1500;
                              }),
                         3});
        for (const int steps : {18, 19, 20})
            cases.push_back({"level of " + std::to_string(steps), ramp(k, steps, 0.0), 3});
        cases.push_back({"ramp of 20 quarter steps", ramp(k, 20, 0.25), 3});
        cases.push_back({"NaN in a level stretch",
                         with(ramp(std::min(k + 20, 511), 40, 0.0),
                              [k](Window &x) { x[static_cast<size_t>(k)] = std::nan(""); }),
                         0});
        for (const Case &c : cases) {
            const int literal = literal_time_domain_code(c.x.data());
            decided += literal >= 0;
            ASSERT_EQ(eeg_detect(c.x.data(), 512, 0), literal >= 0 ? literal : c.undecided)
                << c.name << " ending at " << k;
        }
    }
    EXPECT_GT(decided, 1500) << "the windows reach the time-domain decisions";
}

TEST(Quality, Max3PrefersTheLowerPositionOnTiesAndNeverNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v[3];
        int expected;
    };
    const Case cases[] = {{{1, 1, 1}, 0}, {{1, 2, 2}, 1},   {{1, 2, 3}, 2},   {{3, 2, 1}, 0},
                          {{2, 1, 2}, 0}, {{nan, 1, 2}, 0}, {{1, nan, 2}, 2}, {{1, 2, nan}, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(max3(c.v), c.expected) << c.v[0] << " " << c.v[1] << " " << c.v[2];
}

TEST(Quality, SqdFftGivesSquaredAmplitudesAndFollowsThePeak) {
    // A sine of amplitude 30 exactly on bin 52 (25.39 Hz) on top of an offset:
    // the mean is removed, the bin holds 30^2, and the 25 Hz index moves 51 -> 52.
    Window x = sine(512, 52 * 250.0 / 512, 30.0);
    for (double &v : x) v += 500.0;
    double fft_data[512];
    int i25 = 51, i50 = 102;
    sqd_fft(x.data(), 512, &i25, &i50, fft_data);
    EXPECT_EQ(i25, 52);
    EXPECT_NEAR(fft_data[52], 900.0, 1e-6);
    EXPECT_NEAR(fft_data[0], 0.0, 1e-12);

    // The interference examples: about 8.7e3 at bin 51 and 5.7e3 at bin 102.
    const Window hum25 = sine(512, 25.0, 100.0), hum50 = sine(512, 50.0, 100.0);
    i25 = 51, i50 = 102;
    sqd_fft(hum25.data(), 512, &i25, &i50, fft_data);
    EXPECT_EQ(i25, 51);
    EXPECT_NEAR(fft_data[51], 8.7e3, 0.1e3);
    i25 = 51, i50 = 102;
    sqd_fft(hum50.data(), 512, &i25, &i50, fft_data);
    EXPECT_EQ(i50, 102);
    EXPECT_NEAR(fft_data[102], 5.7e3, 0.1e3);
}

TEST(Quality, SqdFftMovesBothIndicesToTheirOwnPeaks) {
    // Sines exactly on bins 50 (amplitude 30) and 103 (amplitude 40): each index
    // moves to its own peak, 51 -> 50 and 102 -> 103.
    const Window a = sine(512, 50 * 250.0 / 512, 30.0), b = sine(512, 103 * 250.0 / 512, 40.0);
    Window x(512);
    for (size_t i = 0; i < 512; ++i) x[i] = a[i] + b[i];
    double fft_data[512];
    int i25 = 51, i50 = 102;
    sqd_fft(x.data(), 512, &i25, &i50, fft_data);
    EXPECT_EQ(i25, 50);
    EXPECT_EQ(i50, 103);
    EXPECT_NEAR(fft_data[50], 900.0, 1e-6);
    EXPECT_NEAR(fft_data[103], 1600.0, 1e-6);
}

class PoorSignal : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg.poor_signal_flag = 0;
        cfg.poor_delay = 0;
    }
    // One block of filter-1 output: clean, except `value` at sample 5 of `channel`.
    static void block(int channel = -1, double value = 0.0) {
        for (int c = 0; c < 2; ++c)
            for (int i = 512; i < 541; ++i) g_data_filt1[c][i] = 20.0;
        if (channel >= 0) g_data_filt1[channel][517] = value;
        poor_signal_detect();
    }
};

TEST_F(PoorSignal, HoldsForEighteenCleanBlocks) {
    block(0, 100.0);
    EXPECT_EQ(cfg.poor_signal_flag, 0) << "100 is within the limit";
    block(0, -101.0);
    EXPECT_EQ(cfg.poor_signal_flag, 1);
    EXPECT_EQ(cfg.poor_delay, 0);
    for (int b = 1; b <= 18; ++b) {
        block();
        EXPECT_EQ(cfg.poor_signal_flag, 1) << "clean block " << b;
        EXPECT_EQ(cfg.poor_delay, 29 * b);
    }
    block();
    EXPECT_EQ(cfg.poor_signal_flag, 0) << "dropped at the 19th clean block";
}

TEST_F(PoorSignal, OnlyChannelZeroRestartsAHeldFlag) {
    block(1, 150.0);
    EXPECT_EQ(cfg.poor_signal_flag, 1) << "channel 1 raises a clear flag";
    block();
    block(1, 150.0);
    EXPECT_EQ(cfg.poor_delay, 58) << "channel 1 does not restart the hold";
    block(0, 150.0);
    EXPECT_EQ(cfg.poor_delay, 0) << "channel 0 does";
}

}  // namespace
