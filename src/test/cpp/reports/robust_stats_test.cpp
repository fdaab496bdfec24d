// Median, outlier clean-up, descending sort, mean and sample deviation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

TEST(Median, WorkedValuesAndTheInputIsUntouched) {
    struct Case {
        Curve in;
        double expected;
    };
    // An even count averages the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2
    // + 3) / 2 = 2.5.
    const std::vector<Case> cases = {
        {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{7.25}, 7.25}, {{5, 5, 1, 9, 5, 0}, 5}};
    for (const Case &c : cases) {
        Curve copy = c.in;
        EXPECT_EQ(median(copy.data(), static_cast<int>(copy.size())), c.expected);
        EXPECT_EQ(copy, c.in);
    }
    EXPECT_TRUE(std::isnan(median(nullptr, 0))) << "empty: NaN, nothing read";
    EXPECT_TRUE(std::isnan(median(nullptr, -3)));
}

TEST(OutlierPro, ReplacesOnlyValuesBeyondThreeScaledDeviations) {
    struct Case {
        const char *what;
        Curve in, out;
        double med;
    };
    // c is 4.447806 and 3 + c is 7.447806. Both lie between 4 and 8, where doubles are evenly
    // spaced, so adding and then subtracting 3 loses nothing and the boundary case sits exactly on
    // the threshold.
    const double c = 1 * 1.482602 * 3;  // MAD 1 for the curves around 3
    // In the first case the deviations from 10 are 0, 0, 0, 0, 40, with median 0. A zero spread
    // must replace nothing, or the 50 would become 10.
    const std::vector<Case> cases = {
        {"flat deviations: the 50 stays", {10, 10, 10, 10, 50}, {10, 10, 10, 10, 50}, 10},
        {"only 100 is replaced", {1, 2, 3, 4, 100}, {1, 2, 3, 4, 3}, 3},
        // Deviations 2, 1, 0, 1, c: their median is 1, so c is exactly the threshold.
        {"exactly c away stays", {1, 2, 3, 4, 3 + c}, {1, 2, 3, 4, 3 + c}, 3},
        {"just beyond c goes", {1, 2, 3, 4, 3 + c + 1e-9}, {1, 2, 3, 4, 3}, 3},
    };
    for (const Case &k : cases) {
        Curve v = k.in;
        EXPECT_EQ(outlier_pro(v.data(), static_cast<int>(v.size())), k.med) << k.what;
        EXPECT_EQ(v, k.out) << k.what;
    }
}

TEST(OutlierPro, NaNIsNeverReplacedAndEmptyChangesNothing) {
    Curve v = {1, 2, 3, 4, 100, NAN, 2};
    outlier_pro(v.data(), static_cast<int>(v.size()));
    // A comparison with NaN is false, so NaN cannot test as lying beyond a threshold.
    EXPECT_TRUE(std::isnan(v[5]));
    EXPECT_TRUE(std::isnan(outlier_pro(nullptr, 0)));
}

TEST(RaderSort, LargestFirst) {
    Curve v = {1, 3, 2};
    rader_sort(v.data(), 3);
    EXPECT_EQ(v, (Curve{3, 2, 1}));
    rader_sort(nullptr, 0);  // nothing to sort, nothing read
}

TEST(MeanAndDeviation, ClosedForms) {
    // The sum is 40 over 8 values. The squared deviations 9, 1, 1, 1, 0, 0, 4, 16 are divided by
    // 7, one less than the count.
    const Curve v = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_EQ(cal_mean(v.data(), 8), 5.0);
    // Mean 5 and squared deviations summing to 32, all exact: the deviation is (32/7)^0.5.
    EXPECT_EQ(rader_cal_std(v.data(), 8), std::pow(32.0 / 7.0, 0.5));
    const double one = 3.5;
    EXPECT_TRUE(std::isnan(rader_cal_std(&one, 1))) << "a single value: 0/0";
    EXPECT_TRUE(std::isnan(cal_mean(nullptr, 0)));
    EXPECT_EQ(rader_cal_std(nullptr, 0), 0.0) << "len 0: both sums 0, (0 / -1)^0.5";
}

}  // namespace
