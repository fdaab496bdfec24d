// The fast descending sort and the report calls built on it, against the
// literal exchange sort: same bits, including the order of -0.0 and 0.0 and
// the places of NaNs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "alg_algorithm.h"
#include "reports/reports_internal.h"
#include "reports/sort.h"

namespace {

using Curve = std::vector<double>;

// Comparing representations tells -0.0 from 0.0, which == treats as equal, and lets a NaN match
// itself, which == never does. memcpy reads the bytes without breaking the aliasing rules.
uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Element-wise bit equality, so that -0.0 vs 0.0 and NaN payloads count.
::testing::AssertionResult same_bits(const Curve &a, const Curve &b) {
    // The loop indexes b by the size of a, so unequal sizes have to return first.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (bits(a[i]) != bits(b[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// Builds a quiet NaN whose low 16 bits carry the payload: 5 gives 0x7ff8000000000005. Payloads
// repeat from 65536 on, so callers that pass an element index get distinct NaNs only in curves up
// to that length.
double nan_with_payload(uint64_t payload) {
    const uint64_t b = 0x7ff8000000000000ull | (payload & 0xffffull);
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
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
        // One draw picks the branch, so the shares add up to 1: with nan_share 0.4, about 40% of
        // elements are NaN, 10% come from the pool and 50% from the grid. A nan_share of 0.5 or
        // more would leave the pool unused. The grid runs from -2.0 to 3.0 in steps of 0.125 and
        // so also ties with finite pool values.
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
    // The fixed seed makes a failing trial repeatable with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937_64 rng(20240611);
    for (int trial = 0; trial < 400; ++trial) {
        // Lengths run from 0 to 66, so empty and single-element curves are included. As 67 and 3
        // share no factor, the first 201 trials already pair each length with each of the three
        // NaN shares.
        const size_t n = static_cast<size_t>(trial % 67);
        const double nan_share = (trial % 3 == 0) ? 0.0 : (trial % 3 == 1 ? 0.05 : 0.4);
        // literal is copied before either sort runs, so both start from identical bits.
        Curve fast = tricky_curve(rng, n, nan_share), literal = fast;
        alg::sort_desc(fast.data(), static_cast<int>(n));
        alg::exchange_sort_desc(literal.data(), static_cast<int>(n));
        ASSERT_TRUE(same_bits(fast, literal)) << "trial " << trial << ", n " << n;
    }
}

TEST(SortDesc, EqualZerosKeepTheirOrderAndNaNsStayInPlace) {
    // Worked by hand through the exchange sort: -0.0 before 0.0 stays so, and
    // no value crosses the NaN at index 2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN splits the curve into two runs that are sorted separately. The first, -0.0, 0.0, is
    // already in order because equal values do not swap. The second, 1.0, -0.0, 2.0, 0.0, becomes
    // 2.0, 1.0, -0.0, 0.0.
    Curve c = {-0.0, 0.0, nan, 1.0, -0.0, 2.0, 0.0};
    alg::sort_desc(c.data(), static_cast<int>(c.size()));
    EXPECT_EQ(bits(c[0]), bits(-0.0));
    EXPECT_EQ(bits(c[1]), bits(0.0));
    EXPECT_TRUE(std::isnan(c[2]));
    EXPECT_EQ(c[3], 2.0);
    EXPECT_EQ(c[4], 1.0);
    EXPECT_EQ(bits(c[5]), bits(-0.0));
    EXPECT_EQ(bits(c[6]), bits(0.0));
}

TEST(Median, FastAndLiteralAgreeOnRandomCurves) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const Curve c =
            tricky_curve(rng, static_cast<size_t>(1 + trial % 40), trial % 2 ? 0.1 : 0.0);
        const int n = static_cast<int>(c.size());
        // Comparing bits lets two NaN medians agree and still catches a zero median of the wrong
        // sign.
        EXPECT_EQ(bits(alg::median_of(c.data(), n)), bits(alg::median_literal(c.data(), n)))
            << "trial " << trial;
    }
}

// Smooth random-walk curves with spikes, ties, signed zeros and a few NaNs:
// what the report functions meet in practice, plus the awkward values.
Curve report_curve(std::mt19937_64 &rng, size_t n, bool with_nan) {
    std::normal_distribution<double> step(0.0, 0.05);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Curve c(n);
    double level = 0.4;
    // The walk advances on every element, even where a spike, zero or NaN is stored instead, so a
    // spike does not shift the values after it. Of the draws, 2% give spikes, 1% each 0.0 and
    // -0.0, and 0.5% NaN if enabled; otherwise that last band falls through to the grid. A level
    // of 0.4 is stored as 26 / 64 = 0.40625.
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

// Each report function runs twice on equal input with only the sort argument changed, so a
// difference in bits points to the sort. Lengths go from 179 to 1030, and odd trials allow NaNs.
TEST(ReportCalls, FastAndLiteralSortsGiveTheSameResults) {
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 24; ++trial) {
        const bool with_nan = trial % 2 == 1;
        const size_t n = 179 + static_cast<size_t>(trial) * 37;
        const int len = static_cast<int>(n);
        const Curve input = report_curve(rng, n, with_nan);

        // The clean-up writes into its array, so each run needs its own copy, and input stays
        // intact for the calls below.
        Curve a = input, b = input;
        EXPECT_EQ(bits(alg::outlier_pro_using(a.data(), len, alg::sort_desc)),
                  bits(alg::outlier_pro_using(b.data(), len, alg::exchange_sort_desc)));
        EXPECT_TRUE(same_bits(a, b)) << "outlier_pro, trial " << trial;

        // Both runs can read the same input here, since it is passed as const data; only the score
        // arrays are separate.
        for (int type : {0, 2, 3, 4}) {
            Curve sa(n), sb(n);
            double mean_a = 0, max_a = 0, mean_b = 0, max_b = 0;
            int rank_a = -1, rank_b = -1;
            const focusStruct fa = alg::focus_score_using(input.data(), len, sa.data(), &mean_a,
                                                          &max_a, &rank_a, type, alg::sort_desc);
            const focusStruct fb =
                alg::focus_score_using(input.data(), len, sb.data(), &mean_b, &max_b, &rank_b, type,
                                       alg::exchange_sort_desc);
            EXPECT_TRUE(same_bits(sa, sb)) << "focus type " << type << ", trial " << trial;
            EXPECT_EQ(bits(fa.mean), bits(fb.mean));
            EXPECT_EQ(bits(fa.max), bits(fb.max));
            EXPECT_EQ(fa.rank, fb.rank);
        }

        // Smoothing also replaces outliers in the array it is given, so sharing one would hand the
        // second run an already cleaned curve.
        Curve ca = input, cb = input, oa(n), ob(n);
        alg::smooth_array_using(ca.data(), len, oa.data(), alg::sort_desc);
        alg::smooth_array_using(cb.data(), len, ob.data(), alg::exchange_sort_desc);
        EXPECT_TRUE(same_bits(oa, ob)) << "smooth_array, trial " << trial;

        Curve ra = input, rb = input;
        // These arrays start uninitialised and the loop below reads all five entries, so
        // rader_map_using has to fill every one.
        int raders_a[5], raders_b[5];
        alg::rader_map_using(ra.data(), len, raders_a, alg::sort_desc);
        alg::rader_map_using(rb.data(), len, raders_b, alg::exchange_sort_desc);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(raders_a[k], raders_b[k]) << "radar " << k;
    }
}

}  // namespace
