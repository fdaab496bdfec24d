// Numbers as the summary and the messages write them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "writing/number.h"

namespace {

using replay::number;
using replay::number_as_given;

TEST(Numbers, FixedDecimalsShortestBeyondTheFixedRangeAndPatternsWhenExact) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int decimals;
        bool exact;
        const char *text;
    } cases[] = {
        {0.5, 2, false, "0.50"},
        {-2.25, 1, false, "-2.2"},  // printf's rounding: -2.25 is exactly between, to even
        {1e308, 1, false, "1e+308"},
        {-1e21, 0, false, "-1e+21"},
        {123456789012345678.0, 0, false, "123456789012345680"},
        {std::nan(""), 2, false, "nan"},
        {-inf, 2, false, "-inf"},
        {1.0, 2, true, "3ff0000000000000"},
    };
    for (const Case &c : cases) EXPECT_EQ(number(c.v, c.decimals, c.exact), c.text) << c.text;
}

TEST(Numbers, AsGivenKeepsTheDigitsThatTellTheValue) {
    EXPECT_EQ(number_as_given(0.2, 2), "0.20");
    EXPECT_EQ(number_as_given(0.0001, 2), "0.0001");
    EXPECT_EQ(number_as_given(0.125, 2), "0.125");
}

}  // namespace
