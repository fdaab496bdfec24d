// Samples of magnitude ALG_MAX_SAMPLE, the largest the detector is said to
// carry: bursts of them (constant, alternating in sign, a single spike) leave
// every state of the detector finite after every block, through the first
// tests of its power history, whose deviation squares powers again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "alg_algorithm.h"
#include "sleep/sleep_fixture.h"

namespace {

using sleeptest::SleepTest;

bool all_finite(const double *values, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool detector_finite() {
    const struct_cfg_spindle &sp = cfg_spindle;
    const double single[] = {sp.spindle_rms, sp.rms_base, sp.psd_std, sp.psd_high};
    return all_finite(&filt1_zf_sleep[0][0], 12) && all_finite(&filt2_zf_s[0][0], 12) &&
           all_finite(&g_data_filt1_s[0][0], 1024) && all_finite(&g_data_filt2_s[0][0], 1024) &&
           all_finite(sp.psd_downtrend, 2) && all_finite(sp.psd_stability, 2) &&
           all_finite(sp.psd_catch, 360) && all_finite(sp.psd_med_catch, 11) &&
           all_finite(sp.spindle_rms_catch, 1875) && all_finite(single, 4);
}

struct Burst {
    const char *form;
    double (*sample)(long n);  // sample n of the burst, channel 0 (channel 1 negated)
};

constexpr double kMax = ALG_MAX_SAMPLE;
const Burst kBursts[] = {
    {"constant", [](long) { return kMax; }},
    {"alternating", [](long n) { return n % 2 == 0 ? kMax : -kMax; }},
    {"spike", [](long n) { return n == 0 ? kMax : 0.0; }},
};

constexpr long kWarmUp = 80;  // blocks of clean signal first
constexpr long kBurst = 64;   // blocks of the burst: four spectral steps
// Blocks in all: past the first tests of the power history (360 steps of 16
// blocks), which still hold the burst's powers.
constexpr long kBlocks = 6400;

TEST_F(SleepTest, BurstsOfTheLargestSamplesLeaveEveryStateFinite) {
    for (const Burst &burst : kBursts) {
        SCOPED_TRACE(burst.form);
        sleeptest::clear_detector();
        for (long b = 0; b < kBlocks; ++b) {
            const bool in_burst = b >= kWarmUp && b < kWarmUp + kBurst;
            const sleeptest::Block block = sleeptest::make_block(b * 16, [&](long n, int c) {
                if (!in_burst) return sleeptest::sine(10, 8, n) + sleeptest::sine(2, 30, n + 7 * c);
                const double v = burst.sample(n - kWarmUp * 16);
                return c == 0 ? v : -v;
            });
            sleep_detect(block.x);
            ASSERT_TRUE(detector_finite()) << "block " << b;
        }
    }
}

}  // namespace
