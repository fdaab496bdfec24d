// The recursive filter, strong and light smoothing, and quantization.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

const double kB[3] = {0.000944691843840162, 0.00188938368768032, 0.000944691843840162};
const double kA[3] = {1, -1.91119706742607, 0.914975834801433};

// The second-order recurrence written out, from rest: the reference for filter.
Curve low_pass_reference(const Curve &x) {
    Curve y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double x1 = n >= 1 ? x[n - 1] : 0, x2 = n >= 2 ? x[n - 2] : 0;
        const double y1 = n >= 1 ? y[n - 1] : 0, y2 = n >= 2 ? y[n - 2] : 0;
        y[n] = n == 0 ? kB[0] * x[0]
                      : 0.0 + kB[0] * x[n] + kB[1] * x1 + kB[2] * x2 - kA[1] * y1 - kA[2] * y2;
    }
    return y;
}

TEST(Filter, MatchesTheWrittenOutRecurrence) {
    Curve x(40);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * static_cast<double>(i)) + 0.5;
    Curve y(x.size());
    filter(2, kA, kB, static_cast<int>(x.size()) - 1, x.data(), y.data());
    EXPECT_EQ(y, low_pass_reference(x));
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

TEST(SmoothArray, HundredOnesAdvancedBy25WithTheTailFromSample98) {
    Curve ones(100, 1.0), out(100);
    smooth_array(ones.data(), 100, out.data());
    const Curve y = low_pass_reference(Curve(100, 1.0));
    EXPECT_EQ(out[0], y[25]);
    EXPECT_LT(out[0], 1.0);
    for (size_t i = 0; i <= 74; ++i) EXPECT_EQ(out[i], y[i + 25]) << i;
    for (size_t i = 75; i < 100; ++i) EXPECT_EQ(out[i], y[98]) << i;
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
    Curve v(10, 1.0), out(11, -9.0);
    smooth_array(v.data(), 10, out.data());
    const Curve y = low_pass_reference(Curve(10, 1.0));
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], y[i]) << i;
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
