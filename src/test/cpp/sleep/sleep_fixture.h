// Shared helpers of the sleep detector tests: a fixture that puts the whole
// detector at rest, and synthetic two-channel signals.
#ifndef ALG_TEST_SLEEP_FIXTURE_H
#define ALG_TEST_SLEEP_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

}  // namespace sleeptest

#endif
