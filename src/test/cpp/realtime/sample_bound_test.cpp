// Samples of magnitude ALG_MAX_SAMPLE, the largest the pipeline is said to
// carry: a slot fed bursts of them (constant, alternating in sign, which the
// filters amplify most, or a single spike) keeps every state finite after
// every block and gives finite evaluated results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "alg_fields.h"
#include "realtime/realtime_fixtures.h"

namespace {

// Every double of a record of doubles.
bool all_finite(const void *record, size_t bytes) {
    for (size_t at = 0; at + sizeof(double) <= bytes; at += sizeof(double)) {
        double v;
        std::memcpy(&v, static_cast<const char *>(record) + at, sizeof v);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Every index and energy of the record.
bool finite_result(const algorithmTarget &r) {
    double v[alg::kTargetValueCount];
    alg::target_values(r, v);
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

struct Burst {
    const char *form;
    double (*sample)(int i);  // sample i of the burst, channel 0 (channel 1 negated)
};

constexpr double kMax = ALG_MAX_SAMPLE;
const Burst kBursts[] = {
    {"constant", [](int) { return kMax; }},
    {"alternating", [](int i) { return i % 2 == 0 ? kMax : -kMax; }},
    {"spike", [](int i) { return i == 0 ? -kMax : 0.0; }},
};

constexpr int kWarmUp = 60;   // clean blocks: the slot has good band powers to repeat
constexpr int kBurst = 20;    // blocks of the burst
constexpr int kBlocks = 900;  // blocks in all: the filters ring down from the burst

TEST(SampleBound, ASlotCarriesBurstsOfTheLargestSamples) {
    const std::vector<double> ch0 = rt_test::eeg_like(kBlocks * ALG_BLOCK, 3);
    const std::vector<double> ch1 = rt_test::eeg_like(kBlocks * ALG_BLOCK, 4);
    for (const Burst &burst : kBursts) {
        SCOPED_TRACE(burst.form);
        rt_test::reset_library_and_init();
        const int slot = add_device("sample-bound");
        ASSERT_EQ(slot, 0) << "the first slot, whose record data_device0 is";
        int evaluated = 0;
        for (int b = 0; b < kBlocks; ++b) {
            std::vector<double> block = rt_test::block_of(ch0, ch1, b);
            if (b >= kWarmUp && b < kWarmUp + kBurst)
                for (int i = 0; i < ALG_BLOCK; ++i) {
                    const double v = burst.sample((b - kWarmUp) * ALG_BLOCK + i);
                    block[static_cast<size_t>(i)] = v;
                    block[static_cast<size_t>(ALG_BLOCK + i)] = -v;
                }
            const algorithmTarget r = get_algorithm_result(block.data(), slot);
            SCOPED_TRACE("block " + std::to_string(b));
            ASSERT_TRUE(all_finite(&data_device0, sizeof data_device0) &&
                        all_finite(filt1_zf, sizeof filt1_zf) &&
                        all_finite(filt2_zf, sizeof filt2_zf) &&
                        all_finite(g_data_filt1, sizeof g_data_filt1) &&
                        all_finite(g_data_filt2, sizeof g_data_filt2));
            if (b >= kWarmUp && r.sqdValid == 1) {
                ++evaluated;
                ASSERT_TRUE(finite_result(r));
            }
        }
        EXPECT_GT(evaluated, 100);
    }
    rt_test::reset_library_and_init();
}

}  // namespace
