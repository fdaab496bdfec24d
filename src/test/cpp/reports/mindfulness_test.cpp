// Stability, potential, percentage and score of a mindfulness curve, with the
// single-precision totals that decide the last digit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

TEST(MindfulnessScore, WorkedExamples) {
    struct Case {
        const char *what;
        Curve in;
        int stability;
        double potential, percent;
        int score;
    };
    // Potentials from an independent computation with float rounding of the totals.
    const std::vector<Case> cases = {
        {"four of 0.5", {0.5, 0.5, 0.5, 0.5}, 50, 50, 100, 65},
        // The float sum of 0.4, 0.6, 0.8 is just below 1.8: 64.4999... truncates to 64.
        {"0.2 .. 0.8", {0.2, 0.4, 0.6, 0.8}, 37, 80, 75, 64},
        {"no valid sample", {0.1, 0.2, 0.3}, 18, 59.999999701976776, 0, 0},
        // 0.38 is not valid; the float mean lies just below 0.38, so 37.99999... -> 37.
        {"0.38 twice", {0.38, 0.38}, 37, 50.00000047683716, 0, 0},
        // Only the total is single precision: 0.9f x 100 / 1 x 0.7 + 30 is
        // 92.9999983 in double; a float product (90) or a double total (0.9)
        // would give 93. The same holds for 0.75 + 0.65.
        {"one 0.9", {0.9}, 0, 50.00000238418579, 100, 92},
        {"0.75 and 0.65", {0.75, 0.65}, 65, 55.000001192092896, 100, 78},
    };
    for (const Case &c : cases) {
        const mindfulnessScore s = getMindfulnessScore(c.in.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(s.stability, c.stability) << c.what;
        EXPECT_NEAR(s.potential, c.potential, 1e-12) << c.what;
        EXPECT_EQ(s.percent, c.percent) << c.what;
        EXPECT_EQ(s.score, c.score) << c.what;
    }
}

TEST(MindfulnessScore, SinglePrecisionMeanOfTenTimesPointNine) {
    const Curve in(10, 0.9);
    const double mean = getMean(in.data(), 10);
    EXPECT_EQ(mean, static_cast<double>(0.9f)) << "the float nearest 0.9";
    EXPECT_LT(mean, 0.9);
    const mindfulnessScore s = getMindfulnessScore(in.data(), 10);
    EXPECT_EQ(s.stability, 89) << "not 90: the mean lies below 0.9";
    EXPECT_GT(s.potential, 50.0);
    EXPECT_EQ(s.potential, (0.9 - static_cast<double>(0.9f)) * 100 + 50);
    EXPECT_EQ(s.percent, 100.0);
    EXPECT_EQ(s.score, 93);
}

TEST(MindfulnessScore, DegenerateLengths) {
    const double one = 0.7;
    EXPECT_EQ(getStability(&one, 1), 0) << "one value: the variance is 0/0";
    const mindfulnessScore empty = getMindfulnessScore(nullptr, 0);
    EXPECT_EQ(empty.stability, 0);
    EXPECT_TRUE(std::isnan(empty.potential));
    EXPECT_TRUE(std::isnan(empty.percent));
    EXPECT_EQ(empty.score, 0);
}

TEST(MindfulnessScore, PotentialIsCappedAt100AndMaxNeverBelowZero) {
    const Curve in = {0, 0, 0, 2};
    EXPECT_EQ(getPotential(in.data(), 4), 100.0);
    const Curve neg = {-1, -2};
    EXPECT_EQ(getMax(neg.data(), 2), 0.0);
}

}  // namespace
