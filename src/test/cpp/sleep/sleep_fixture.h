// Shared helpers of the sleep detector tests: a fixture that puts the whole
// detector at rest, and synthetic two-channel signals.
#ifndef ALG_TEST_SLEEP_FIXTURE_H
#define ALG_TEST_SLEEP_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "alg_algorithm.h"

namespace sleeptest {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 250.0;

// Every state of the detector as at load (the library's one reset).
inline void clear_detector() { alg_reset(); }

class SleepTest : public ::testing::Test {
  protected:
    void SetUp() override { clear_detector(); }
    void TearDown() override { clear_detector(); }
};

// A sine of amplitude a and frequency f (Hz) at sample n.
inline double sine(double a, double f, long n) {
    return a * std::sin(2 * kPi * f * static_cast<double>(n) / kRate);
}

// One block of two channels, both filled by fn(sample index, channel).
struct Block {
    double x[2][16];
};
template <class Fn>
Block make_block(long first_sample, Fn fn) {
    Block b;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 16; ++j) b.x[c][j] = fn(first_sample + j, c);
    return b;
}

// A synthetic night for the whole detector: 30 Hz power over time, 13 Hz bursts of amplitude
// 20 (spindles) and bad stretches, over a 9 Hz background and small noise.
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
inline double sample(const Night &night, long n, uint32_t &seed) {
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

// Bursts of 1.2 s every 10 s from `first` seconds on.
inline std::vector<Stretch> spindle_train(double first, int count) {
    std::vector<Stretch> s;
    for (int k = 0; k < count; ++k) s.push_back({first + 10 * k, 1.2});
    return s;
}

}  // namespace sleeptest

#endif
