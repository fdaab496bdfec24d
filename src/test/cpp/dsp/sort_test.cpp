// The fast descending sort, the selection medians and the outlier clean-up,
// against their literal forms on the exchange sort: same bits, including the
// order of -0.0 and 0.0 and the places of NaNs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "alg_algorithm.h"
#include "alg_numeric.h"
#include "dsp/sort.h"
#include "support/exchange_sort.h"

namespace {

using Curve = std::vector<double>;

// Element-wise bit equality, so that -0.0 vs 0.0 and NaN payloads count.
::testing::AssertionResult same_bits(const Curve &a, const Curve &b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (alg::bits_of(a[i]) != alg::bits_of(b[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

double nan_with_payload(uint64_t payload) {
    return alg::double_of(0x7ff8000000000000ull | (payload & 0xffffull));
}

// A curve drawn from few distinct values (many ties), signed zeros, infinities
// and, with probability nan_share per element, NaNs with distinct payloads.
Curve tricky_curve(std::mt19937_64 &rng, size_t n, double nan_share) {
    const double pool[] = {0.0,
                           -0.0,
                           1.5,
                           -1.5,
                           0.25,
                           3.0,
                           3.0,
                           -2.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Curve c(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = unit(rng);
        if (u < nan_share)
            c[i] = nan_with_payload(i);
        else if (u < 0.5)
            c[i] = pool[pick(rng)];
        else
            c[i] = std::round(unit(rng) * 40.0) / 8.0 - 2.0;  // more ties, on a grid
    }
    return c;
}

TEST(SortDesc, MatchesTheExchangeSortOnRandomCurves) {
    std::mt19937_64 rng(20240611);
    for (int trial = 0; trial < 400; ++trial) {
        const size_t n = static_cast<size_t>(trial % 67);
        const double nan_share = (trial % 3 == 0) ? 0.0 : (trial % 3 == 1 ? 0.05 : 0.4);
        Curve fast = tricky_curve(rng, n, nan_share), literal = fast;
        alg::sort_desc(fast.data(), static_cast<int>(n));
        oracle::exchange_sort_desc(literal.data(), static_cast<int>(n));
        ASSERT_TRUE(same_bits(fast, literal)) << "trial " << trial << ", n " << n;
    }
}

TEST(SortDesc, EqualZerosKeepTheirOrderAndNaNsStayInPlace) {
    // Worked by hand through the exchange sort: -0.0 before 0.0 stays so, and
    // no value crosses the NaN at index 2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Curve c = {-0.0, 0.0, nan, 1.0, -0.0, 2.0, 0.0};
    alg::sort_desc(c.data(), static_cast<int>(c.size()));
    EXPECT_EQ(alg::bits_of(c[0]), alg::bits_of(-0.0));
    EXPECT_EQ(alg::bits_of(c[1]), alg::bits_of(0.0));
    EXPECT_TRUE(std::isnan(c[2]));
    EXPECT_EQ(c[3], 2.0);
    EXPECT_EQ(c[4], 1.0);
    EXPECT_EQ(alg::bits_of(c[5]), alg::bits_of(-0.0));
    EXPECT_EQ(alg::bits_of(c[6]), alg::bits_of(0.0));
}

TEST(Median, SelectionAndLiteralAgreeOnRandomCurves) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 600; ++trial) {
        const double nan_share = trial % 3 == 0 ? 0.1 : 0.0;
        const Curve c = tricky_curve(rng, static_cast<size_t>(1 + trial % 90), nan_share);
        const int n = static_cast<int>(c.size());
        const uint64_t literal = alg::bits_of(oracle::median(c.data(), n));
        EXPECT_EQ(alg::bits_of(alg::median_of(c.data(), n)), literal) << "trial " << trial;
        EXPECT_EQ(alg::bits_of(median(c.data(), n)), literal) << "trial " << trial;
        EXPECT_EQ(alg::bits_of(median_s(c.data(), n)), literal) << "trial " << trial;
        Curve work = c;  // selection in place
        EXPECT_EQ(alg::bits_of(alg::median_in(work.data(), n, work.data())), literal)
            << "trial " << trial;
    }
}

TEST(Median, SignOfAMiddleZeroFollowsTheInputOrder) {
    // Sorted largest first, the zeros sit after the positives in input order.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Curve values;
        double expected;
    } const cases[] = {
        {{-0.0, 0.0, 1.0}, -0.0},             // 1, -0, 0: the middle is -0
        {{0.0, -0.0, 1.0}, 0.0},              // 1, 0, -0
        {{-0.0, 1.0, 0.0, -1.0}, 0.0},        // 1, -0, 0, -1: (-0 + 0) * 0.5 is +0
        {{-0.0, -0.0, 2.0, -2.0}, -0.0},      // 2, -0, -0, -2: (-0 + -0) * 0.5
        {{-0.0, 2.0}, 1.0},                   // (2 + -0) * 0.5
        {{0.0, 2.0, -0.0, nan, -1.0}, -0.0},  // the NaN splits: 2, 0, -0, NaN, -1
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(alg::bits_of(alg::median_of(c.values.data(), n)), alg::bits_of(c.expected));
        EXPECT_EQ(alg::bits_of(oracle::median(c.values.data(), n)), alg::bits_of(c.expected));
    }
}

TEST(Median, LongCurvesOfFewValuesAndZeros) {
    // Selection over long runs of ties, where a wrong rank or zero sign shows.
    std::mt19937_64 rng(31);
    for (int n : {1874, 1875, 1876, 2001}) {
        std::uniform_int_distribution<int> pick(-3, 3);
        Curve c(static_cast<size_t>(n));
        for (double &v : c) {
            const int k = pick(rng);
            v = k == 0 ? (rng() % 2 ? 0.0 : -0.0) : k * 0.5;
        }
        EXPECT_EQ(alg::bits_of(alg::median_of(c.data(), n)),
                  alg::bits_of(oracle::median(c.data(), n)))
            << n;
    }
}

// Smooth random-walk curves with spikes, ties, signed zeros and a few NaNs:
// what the report functions meet in practice, plus the awkward values.
Curve report_curve(std::mt19937_64 &rng, size_t n, bool with_nan) {
    std::normal_distribution<double> step(0.0, 0.05);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Curve c(n);
    double level = 0.4;
    for (size_t i = 0; i < n; ++i) {
        level += step(rng);
        const double u = unit(rng);
        if (u < 0.02)
            c[i] = level + 5.0;  // spike: an outlier to replace
        else if (u < 0.04)
            c[i] = (u < 0.03) ? 0.0 : -0.0;
        else if (with_nan && u < 0.045)
            c[i] = nan_with_payload(i);
        else
            c[i] = std::round(level * 64.0) / 64.0;  // on a grid: ties
    }
    return c;
}

TEST(ReportCalls, CleanUpAndScoreCurveMatchTheirLiteralForms) {
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 24; ++trial) {
        const bool with_nan = trial % 2 == 1;
        const size_t n = 179 + static_cast<size_t>(trial) * 37;
        const int len = static_cast<int>(n);
        const Curve input = report_curve(rng, n, with_nan);

        Curve a = input, b = input;
        EXPECT_EQ(alg::bits_of(outlier_pro(a.data(), len)),
                  alg::bits_of(oracle::outlier_pro(b.data(), len)));
        EXPECT_TRUE(same_bits(a, b)) << "outlier_pro, trial " << trial;

        // The focus score curve step by step: mapping, clean-up, smoothing,
        // mean and maximum, and the rank of the input's median.
        Curve score(n), literal(n);
        double mean = 0, max = 0;
        int rank = -1;
        const focusStruct f =
            focus_score_calculate(input.data(), len, score.data(), &mean, &max, &rank, 0);
        map100_attention(input.data(), len, literal.data());
        oracle::outlier_pro(literal.data(), len);
        index_smooth(literal.data(), len);
        double literal_mean = 0, literal_max = 0;
        index_report(literal.data(), len, &literal_mean, &literal_max);
        EXPECT_TRUE(same_bits(score, literal)) << "focus, trial " << trial;
        EXPECT_EQ(alg::bits_of(f.mean), alg::bits_of(literal_mean));
        EXPECT_EQ(alg::bits_of(f.max), alg::bits_of(literal_max));
        EXPECT_EQ(f.rank, user_rank(oracle::median(input.data(), len)));
    }
}

}  // namespace
