// Single index values to integer scores 0..100.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

struct Case {
    double in;
    int out;
};

// The 85 expected for 0 is the 85.745 that map100_stress gives with its fraction dropped; rounding
// would give 86. The ceiling is 100 here, against 99 for map100_stress.
TEST(MapStress, WorkedValues) {
    const std::vector<Case> cases = {{-1, 0},    {-0.5, 0}, {-0.3, 20}, {-0.2, 43}, {0, 85},
                                     {0.05, 92}, {0.1, 99}, {0.2, 100}, {50, 100},  {NAN, 0}};
    for (const Case &c : cases) EXPECT_EQ(mapStress(c.in), c.out) << c.in;
}

// Scores fall as the input rises: from 1 to 2 the result drops by 25, so the same slope would put
// 3 near -15, and the expected 0 shows the floor.
TEST(MapFocus, WorkedValuesOnAllThreeLines) {
    const std::vector<Case> cases = {{-1, 100},    {-0.5, 99}, {0, 92}, {0.2182, 90}, {0.3, 76},
                                     {0.4593, 49}, {1, 35},    {2, 10}, {3, 0},       {NAN, 0}};
    for (const Case &c : cases) EXPECT_EQ(mapFocus(c.in), c.out) << c.in;
}

TEST(MapFatig, WorkedValues) {
    const std::vector<Case> cases = {{-1, 0},   {0, 10},  {0.5, 51}, {1, 90},
                                     {1.5, 99}, {2, 100}, {NAN, 0}};
    for (const Case &c : cases) EXPECT_EQ(mapFatig(c.in), c.out) << c.in;
}

TEST(MapStress, HugeValuesSaturateBeforeTheClamp) {
    // 1e300 converts to INT_MAX (not undefined), then clamps to 100.
    EXPECT_EQ(mapStress(1e300), 100);
    EXPECT_EQ(mapStress(-1e300), 0);
    // This mapping falls with its input, so the huge negative value must end at the upper bound,
    // opposite to mapStress above.
    EXPECT_EQ(mapFocus(-1e300), 100);
    EXPECT_EQ(mapFatig(INFINITY), 100);
}

TEST(GetEquation, LineThroughTwoPointsTruncated) {
    // The slope is (5 - 1) / (2 - 0) = 2, so -1.7 gives -2.4; rounding down would return -3
    // instead of -2.
    const double x[2] = {0, 2}, y[2] = {1, 5};  // y = 2 x + 1
    EXPECT_EQ(getEquation(x, y, 1.0), 3);
    EXPECT_EQ(getEquation(x, y, 1.7), 4) << "4.4 truncates";
    EXPECT_EQ(getEquation(x, y, -1.7), -2) << "-2.4 truncates toward zero";
    const double same[2] = {1, 1};
    EXPECT_EQ(getEquation(same, y, 1.0), 0) << "a vertical line gives NaN, converted to 0";
}

}  // namespace
