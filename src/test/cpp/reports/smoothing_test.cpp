// The recursive filter, strong and light smoothing, and quantization.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

// The written-out recurrence of a second-order filter from rest, for
// arbitrary coefficients: the oracle of filter.
Curve second_order(const double *a, const double *b, const Curve &x) {
    Curve y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double x1 = n >= 1 ? x[n - 1] : 0, x2 = n >= 2 ? x[n - 2] : 0;
        const double y1 = n >= 1 ? y[n - 1] : 0, y2 = n >= 2 ? y[n - 2] : 0;
        y[n] = n == 0 ? b[0] * x[0]
                      : 0.0 + b[0] * x[n] + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
    }
    return y;
}

TEST(Filter, MatchesTheWrittenOutRecurrence) {
    const double a[3] = {1, -0.5, 0.25}, b[3] = {0.3, -0.2, 0.1};
    Curve x(40);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * static_cast<double>(i)) + 0.5;
    Curve y(x.size());
    filter(2, a, b, static_cast<int>(x.size()) - 1, x.data(), y.data());
    EXPECT_EQ(y, second_order(a, b, x));
}

TEST(Filter, StopsAtTheLastSampleWhenShorterThanTheOrder) {
    // Order 4 over two samples: only y[0] and y[1] may be written.
    const double a[5] = {1, 0.5, 0.25, 0.125, 0.0625}, b[5] = {1, 2, 3, 4, 5};
    const double x[2] = {1, 10};
    double y[4] = {-9, -9, -9, -9};
    filter(4, a, b, 1, x, y);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_EQ(y[1], 1 * 10 + 2 * 1 - 0.5 * 1);
    EXPECT_EQ(y[2], -9.0);
    EXPECT_EQ(y[3], -9.0);
    filter(4, a, b, -1, x, y);  // no sample: nothing written
    EXPECT_EQ(y[0], 1.0);
}

// The strong smoothing's low-pass: unit gain at 0 Hz, and -3 dB (amplitude
// 1/sqrt 2) at its cut-off, 0.02 of the Nyquist frequency (0.01 cycles per sample).
TEST(SmoothArray, UnitGainAtDcAndHalfPowerAtTheCutOff) {
    Curve ones(2000, 1.0), out(2000);
    smooth_array(ones.data(), 2000, out.data());
    EXPECT_LT(out[0], 0.9) << "the transient from rest, advanced";
    for (size_t i = 1000; i < 2000; ++i) ASSERT_NEAR(out[i], 1.0, 1e-9) << i;

    Curve sine(4000), filtered(4000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin(2 * M_PI * 0.01 * static_cast<double>(i));
    smooth_array(sine.data(), 4000, filtered.data());
    double peak = 0;
    for (size_t i = 2000; i < 3900; ++i) peak = std::max(peak, std::fabs(filtered[i]));
    EXPECT_NEAR(peak, 1 / std::sqrt(2.0), 0.005);
}

// The output is advanced by 25 samples; the last 25 repeat the filtered value
// of sample length-2. Filtering is causal, so a longer curve's filtered start
// is a shorter curve's whole filtered output (which, under 27 values, is not advanced).
TEST(SmoothArray, AdvancedBy25WithTheTailFromTheNextToLastSample) {
    Curve ramp(100), short_ramp(26), out(100), out_short(26);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i % 26) * 0.01;
    std::copy(ramp.begin(), ramp.begin() + 26, short_ramp.begin());
    smooth_array(ramp.data(), 100, out.data());
    smooth_array(short_ramp.data(), 26, out_short.data());
    EXPECT_EQ(out[0], out_short[25]) << "sample 25 filtered, moved to 0";
    for (size_t i = 75; i < 100; ++i) EXPECT_EQ(out[i], out[73]) << i;
    EXPECT_NE(out[74], out[75]);
}

TEST(SmoothArray, CleansTheCallersArrayInPlace) {
    // 1, 2, 3, 4 repeated with a spike at index 4: median 2.5, deviations of
    // median 1, so only the spike lies beyond 3 x 1.482602.
    Curve v(30), out(30);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0 + static_cast<double>(i % 4);
    v[4] = 100;
    smooth_array(v.data(), 30, out.data());
    EXPECT_EQ(v[4], 2.5) << "the spike was replaced by the median";
    EXPECT_EQ(v[5], 2.0);
}

TEST(SmoothArray, ShortCurvesAreFilteredWithoutTheAdvance) {
    Curve v(10, 1.0), longer(26, 1.0), out(11, -9.0), out_longer(26);
    smooth_array(v.data(), 10, out.data());
    smooth_array(longer.data(), 26, out_longer.data());
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], out_longer[i]) << i;
    EXPECT_LT(out[0], out[9]) << "rising from rest";
    EXPECT_EQ(out[10], -9.0);
}

TEST(SmoothPro, FivePointAverageCopiedToOutput) {
    Curve four = {4, 1, 8, 2}, out4(4);
    smooth_pro(four.data(), 4, out4.data());
    EXPECT_EQ(out4, (Curve{4, 1, 8, 2}));

    Curve five = {1, 2, 9, 4, 4}, out5(5);
    smooth_pro(five.data(), 5, out5.data());
    EXPECT_EQ(five, (Curve{1, 2, 4, 4, 4})) << "smoothed in place";
    EXPECT_EQ(out5, five);
}

TEST(Quantization, BasesLandOn40And60ClippedTo0To100) {
    const Curve in = {1, 2, 0, 5, -2, 1.5, NAN};
    Curve out(in.size());
    quantization_algorithm(in.data(), static_cast<int>(in.size()), 2, 1, out.data());
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[1], 60);
    EXPECT_EQ(out[2], 20);
    EXPECT_EQ(out[3], 100);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 50);
    EXPECT_TRUE(std::isnan(out[6]));
    EXPECT_EQ(in[3], 5) << "the input is not changed";
}

}  // namespace
