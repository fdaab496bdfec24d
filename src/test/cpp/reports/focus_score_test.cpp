// Score mappings, smoothing, summary, population rank and the whole score curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

double map_one(void (*map)(const double *, int, double *), double x) {
    double out = -1;
    map(&x, 1, &out);
    return out;
}

TEST(Map100, WorkedValuesAndLineBoundaries) {
    struct Case {
        void (*map)(const double *, int, double *);
        double x, expected;
    };
    const std::vector<Case> exact = {
        {map100_attention, 0, 92.7343},  // first line above 90: the top line at 0
        {map100_attention, -1, 99},      // top line capped
        {map100_attention, 3, 0},        // bottom line floored
        {map100_stress, 0, 85.745},      // 90.1322 > 80: top line
        {map100_stress, 1, 99},
        {map100_stress, -1, 0},  // bottom line 100 x + 50 floored
        {map100_stress, -0.3, 100 * -0.3 + 50},
        {map100_fatig, 0, 10},  // exactly 10: neither above 90 nor below 10
        {map100_fatig, 2, 99},
        {map100_fatig, -2, 0},
    };
    for (const Case &c : exact) EXPECT_EQ(map_one(c.map, c.x), c.expected) << c.x;

    // Between the bounds the first line itself: a = x k1 + c1.
    EXPECT_EQ(map_one(map100_attention, 0.2182), 0.2182 * -81.8777 + 107.8657);
    EXPECT_LT(map_one(map100_attention, 0.2182), 90.0);
    EXPECT_NEAR(map_one(map100_attention, 0.5), 66.9, 0.05);
    EXPECT_NEAR(map_one(map100_attention, 1.5), 14.3, 0.05);  // bottom line
    EXPECT_EQ(map_one(map100_attention, 1.5), 1.5 * -28.5987 + 57.1973);
    EXPECT_TRUE(std::isnan(map_one(map100_stress, NAN))) << "NaN passes as the first line";
}

TEST(UserRank, CountsModelValuesAboveTheRatio) {
    struct Case {
        double data;
        int rank;
    };
    const std::vector<Case> cases = {{1.0, 0}, {0.949829, 0},   {0.9, 1}, {0.5, 43}, {0.3, 79},
                                     {0, 98},  {-0.296394, 99}, {-1, 99}, {NAN, 0}};
    for (const Case &c : cases) EXPECT_EQ(user_rank(c.data), c.rank) << c.data;
}

TEST(IndexSmooth, FivePointAverageOfTheOriginalValues) {
    Curve four = {1, 9, 4, 7};
    index_smooth(four.data(), 4);
    EXPECT_EQ(four, (Curve{1, 9, 4, 7}));

    Curve five = {1, 2, 9, 4, 4};
    index_smooth(five.data(), 5);
    EXPECT_EQ(five, (Curve{1, 2, 4, 4, 4}));

    // Each average reads the unsmoothed neighbours (a running update would not).
    Curve seven = {0, 0, 10, 0, 0, 0, 0};
    index_smooth(seven.data(), 7);
    EXPECT_EQ(seven, (Curve{0, 0, 2, 2, 2, 0, 0}));
}

TEST(IndexReport, MeanAndMaximumNeverBelowZero) {
    double mean = 1, max = 1;
    const Curve neg = {-3, -1, 0};
    index_report(neg.data(), 3, &mean, &max);
    EXPECT_EQ(max, 0.0);
    EXPECT_EQ(mean, -4.0 / 3);
}

TEST(FocusScore, TypesSummaryAndRank) {
    // Two equal values: a flat curve, too short to smooth; mean (s + s) / 2 is s exactly.
    const Curve feat = {0.5, 0.5};
    struct Case {
        int type;
        double expected_score;
    };
    const std::vector<Case> cases = {{0, 0.5 * -81.8777 + 107.8657},
                                     {2, 99},  // 0.5 x 233.7741 + 90.1322 > 80: top line capped
                                     {3, 0.5 * 83.4632 + 10},
                                     {4, 0.5}};
    for (const Case &c : cases) {
        Curve score(2, -7);
        double mean = -1, max = -1;
        int rank = -5;
        const focusStruct r =
            focus_score_calculate(feat.data(), 2, score.data(), &mean, &max, &rank, c.type);
        EXPECT_EQ(score, Curve(2, c.expected_score)) << c.type;
        EXPECT_EQ(r.mean, c.expected_score);
        EXPECT_EQ(r.max, c.expected_score);
        EXPECT_EQ(mean, r.mean);
        EXPECT_EQ(max, r.max);
        if (c.type == 0) {
            EXPECT_EQ(r.rank, 43) << "median ratio 0.5";
            EXPECT_EQ(rank, 43);
        } else {
            EXPECT_EQ(r.rank, 0);
            EXPECT_EQ(rank, -5) << "rank is written for type 0 only";
        }
    }
}

TEST(FocusScore, CleansThenSmoothsAndRanksTheUnmappedMedian) {
    // Type 4 copies: 1, 2, 3, 4, 100 -> clean-up gives 1, 2, 3, 4, 3 -> the
    // middle becomes 13 / 5; mean (1 + 2 + 2.6 + 4 + 3) / 5, max 4.
    const Curve feat = {1, 2, 3, 4, 100};
    Curve score(5);
    double mean, max;
    int rank = -5;
    focus_score_calculate(feat.data(), 5, score.data(), &mean, &max, &rank, 4);
    EXPECT_EQ(score, (Curve{1, 2, 13.0 / 5, 4, 3}));
    EXPECT_EQ(mean, (1 + 2 + 13.0 / 5 + 4 + 3) / 5);
    EXPECT_EQ(max, 4.0);
    EXPECT_EQ(feat, (Curve{1, 2, 3, 4, 100})) << "the input curve is not modified";

    // Type 0 ranks the median of the raw ratios (0.3 here), not of the scores.
    const Curve ratios = {0.1, 0.3, 2.0};
    focus_score_calculate(ratios.data(), 3, score.data(), &mean, &max, &rank, 0);
    EXPECT_EQ(rank, 79);
}

TEST(FocusScore, EmptyCurveReadsNothing) {
    double mean = 1, max = 1;
    int rank = 7;
    const focusStruct r = focus_score_calculate(nullptr, 0, nullptr, &mean, &max, &rank, 0);
    EXPECT_TRUE(std::isnan(r.mean));
    EXPECT_EQ(r.max, 0.0);
    EXPECT_EQ(r.rank, 0) << "the median of nothing is NaN, ranked 0";
}

}  // namespace
