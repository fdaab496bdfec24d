// Theta/beta ratio curve analysis: the double-precision curve (split, smoothing,
// counts, crossings, scores) and the single-precision wave (fill, regions, pair
// scan), with both ownership rules and refused allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "alg_algorithm.h"
#include "support/refuse_allocation.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Frees the caller-owned arrays of a calculate_tbr result.
void free_result(const struct_result &r) {
    std::free(r.newtbrs);
    std::free(r.indexs);
    std::free(r.birds);
    std::free(r.didis);
}

std::vector<int> ints(const int *p, int n) { return std::vector<int>(p, p + n); }

void expect_zero_record(const struct_result &r) {
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.tbrhasnull, 0);
    EXPECT_EQ(r.newtbrs, nullptr);
    EXPECT_EQ(r.indexs, nullptr);
    EXPECT_EQ(r.nulllength, 0);
    EXPECT_EQ(std::vector<int>(r.sections, r.sections + 4), std::vector<int>(4, 0));
    EXPECT_EQ(r.max, 0.0);
    EXPECT_EQ(r.min, 0.0);
    EXPECT_EQ(r.birds, nullptr);
    EXPECT_EQ(r.bn, 0);
    EXPECT_EQ(r.didis, nullptr);
    EXPECT_EQ(r.dn, 0);
    EXPECT_EQ(r.baseHigh, 0.0);
    EXPECT_EQ(r.baseLow, 0.0);
}

// The record of a call that could not allocate: error_flag 1, all else zero.
void expect_failed_record(const tbr_output_t &o) {
    EXPECT_EQ(o.error_flag, 1);
    EXPECT_EQ(o.have_null_flag, 0);
    EXPECT_EQ(o.null_num, 0);
    EXPECT_EQ(std::vector<int>(o.sections_num, o.sections_num + 3), std::vector<int>(3, 0));
    EXPECT_EQ(o.max_tbr, 0.0f);
    EXPECT_EQ(o.min_tbr, 0.0f);
    EXPECT_EQ(o.newtbrs_point, nullptr);
    EXPECT_EQ(o.newtbrs_len, 0);
    EXPECT_EQ(o.didis_point, nullptr);
    EXPECT_EQ(o.didis_len, 0);
    EXPECT_EQ(o.birds_point, nullptr);
    EXPECT_EQ(o.birds_len, 0);
}

// 120 baseline values alternating 9 and 11: mean 10 exactly, sample standard
// deviation (120 / 119) ^ 0.5, so the band edges are known in closed form.
std::vector<double> baseline_9_11() {
    std::vector<double> v(120);
    for (std::size_t i = 0; i < 120; ++i) v[i] = i % 2 == 0 ? 9.0 : 11.0;
    return v;
}
const double kStd911 = std::pow(120.0 / 119.0, 0.5);
const double kUp911 = 10.0 + kStd911;
const double kDown911 = 10.0 - kStd911;

std::vector<double> concat(std::vector<double> a, const std::vector<double> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 200-value curve without missing values: a mixed baseline, then plateaus
// above, inside, below and above again.
std::vector<double> plateau_curve() {
    std::vector<double> x;
    for (int i = 0; i < 200; ++i) {
        if (i < 120)
            x.push_back(8.0 + ((i * 37) % 23) / 4.0);
        else if (i < 140 || i >= 180)
            x.push_back(16.0);
        else if (i < 160)
            x.push_back(10.5);
        else
            x.push_back(5.0);
    }
    return x;
}

// Deterministic values in [lo, lo + span) on every platform.
std::vector<double> lcg_curve(int n, std::uint32_t seed, double lo, double span) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double &x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = lo + span * ((seed >> 8) / 16777216.0);
    }
    return v;
}

// ---------------------------------------------------------------------------
// calculate_tbr

// Expected values from a separate double-precision transcription of the steps.
TEST(TbrCurve, TwoHundredValuesWithoutMissing) {
    const std::vector<double> x = plateau_curve();
    const struct_result r = calculate_tbr(x.data(), 200);
    EXPECT_EQ(r.tbrhasnull, 0);
    EXPECT_EQ(r.nulllength, 0);
    EXPECT_EQ(r.sections[3], 0);
    EXPECT_EQ(r.sections[0] + r.sections[1] + r.sections[2], 200);
    EXPECT_EQ(ints(r.indexs, 200), std::vector<int>(200, 1));
    EXPECT_EQ((std::vector<int>{r.sections[0], r.sections[1], r.sections[2]}),
              (std::vector<int>{55, 112, 33}));
    EXPECT_EQ(ints(r.birds, r.bn), (std::vector<int>{21, 44, 67, 90, 113, 158}));
    EXPECT_EQ(ints(r.didis, r.dn), (std::vector<int>{118, 180}));
    EXPECT_EQ(r.index, 17);
    EXPECT_EQ(r.max, 16.0);
    EXPECT_EQ(r.min, 5.0);
    EXPECT_DOUBLE_EQ(r.baseHigh, 11.235726758061745);
    EXPECT_DOUBLE_EQ(r.baseLow, 10.281773241938254);
    // Plateau interiors are untouched by the five-point average.
    EXPECT_EQ(r.newtbrs[130], 16.0);
    EXPECT_EQ(r.newtbrs[150], 10.5);
    EXPECT_EQ(r.newtbrs[170], 5.0);
    EXPECT_EQ(r.newtbrs[199], 16.0);
    // The global keeps the same record, arrays included.
    EXPECT_EQ(result.newtbrs, r.newtbrs);
    EXPECT_EQ(result.index, r.index);
    free_result(r);
}

// Inserting one marker value into the curve: a missing value leaves every
// result of the present values as it was and takes the band middle itself.
TEST(TbrCurve, MissingValueTolerance) {
    struct Case {
        double value;
        bool missing;
    };
    const Case cases[] = {
        {1000.0, true},          {1000.0 + 0.0005, true}, {1000.0 - 0.0005, true}, {kNaN, true},
        {1000.0 + 0.002, false}, {1000.0 - 0.002, false}, {kInf, false},
    };
    const std::vector<double> plain = plateau_curve();
    const struct_result ref = calculate_tbr(plain.data(), 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<double> x = plain;
        x.insert(x.begin() + 130, c.value);
        const struct_result r = calculate_tbr(x.data(), 201);
        EXPECT_EQ(r.indexs[130], c.missing ? 0 : 1);
        EXPECT_EQ(r.nulllength, c.missing ? 1 : 0);
        EXPECT_EQ(r.sections[3], r.nulllength);
        EXPECT_EQ(r.tbrhasnull, r.nulllength);
        EXPECT_EQ(r.sections[0] + r.sections[1] + r.sections[2], c.missing ? 200 : 201);
        if (c.missing) {
            EXPECT_EQ(r.newtbrs[130], (ref.baseHigh + ref.baseLow) * 0.5);
            EXPECT_EQ(std::vector<double>(r.newtbrs, r.newtbrs + 130),
                      std::vector<double>(ref.newtbrs, ref.newtbrs + 130));
            EXPECT_EQ(std::vector<double>(r.newtbrs + 131, r.newtbrs + 201),
                      std::vector<double>(ref.newtbrs + 130, ref.newtbrs + 200));
            EXPECT_EQ(ints(r.birds, r.bn), ints(ref.birds, ref.bn));
            EXPECT_EQ(ints(r.didis, r.dn), ints(ref.didis, ref.dn));
            EXPECT_EQ(r.baseHigh, ref.baseHigh);
            EXPECT_EQ(r.index, ref.index);
            EXPECT_EQ(r.sections[0], ref.sections[0]);
            EXPECT_EQ(r.sections[2], ref.sections[2]);
            EXPECT_EQ(r.max, ref.max);
            EXPECT_EQ(r.min, ref.min);
        } else {
            EXPECT_GT(r.max, 16.0) << "a present marker is a value of the curve";
        }
        free_result(r);
    }
    free_result(ref);
}

// Many missing values: the compacted curve is shorter than the baseline and
// its room beyond the present values is zero.
TEST(TbrCurve, MostlyMissingUsesTheZeroRoomAsBaseline) {
    std::vector<double> x(150, 1000.0);
    const struct_result r = calculate_tbr(x.data(), 150);
    EXPECT_EQ(r.nulllength, 150);
    EXPECT_EQ(r.sections[0] + r.sections[1] + r.sections[2], 0);
    EXPECT_EQ(r.baseHigh, 0.0);
    EXPECT_EQ(r.baseLow, 0.0);
    EXPECT_EQ(r.max, -1000.0);
    EXPECT_EQ(r.min, 1000.0);
    EXPECT_EQ(r.index, 0) << "0 of 0 values is NaN, scored 0";
    EXPECT_EQ(std::vector<double>(r.newtbrs, r.newtbrs + 150), std::vector<double>(150, 0.0));
    free_result(r);
}

// Under 120 values there is no baseline: nothing is read (each curve is a heap
// block of exactly its length, so the sanitizer sees any read past it).
TEST(TbrCurve, ShortCurveReadsNothingAndReturnsTheZeroRecord) {
    for (int len : {0, 1, 5, 119}) {
        SCOPED_TRACE(len);
        result.index = 7;
        double *x =
            static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(len)));
        for (int i = 0; i < len; ++i) x[i] = 3.0;
        const struct_result r = calculate_tbr(x, len);
        std::free(x);
        expect_zero_record(r);
        expect_zero_record(result);
    }
    std::vector<double> full(120, 3.0);
    const struct_result r = calculate_tbr(full.data(), 120);
    ASSERT_NE(r.newtbrs, nullptr) << "120 values are a full baseline";
    EXPECT_EQ(r.sections[1], 120);
    free_result(r);
}

TEST(TbrCurve, RefusedAllocationFreesEverythingAndReturnsTheZeroRecord) {
    const std::vector<double> x = plateau_curve();
    int made = 0;
    {
        RefuseNthAllocation none(0);
        const struct_result r = calculate_tbr(x.data(), 200);
        made = RefuseNthAllocation::requests();
        free_result(r);
    }
    ASSERT_GT(made, 0);
    for (int nth = 1; nth <= made; ++nth) {
        SCOPED_TRACE(nth);
        alg_clear_out_of_memory();
        RefuseNthAllocation refuse(nth);
        expect_zero_record(calculate_tbr(x.data(), 200));
        expect_zero_record(result);
        EXPECT_EQ(alg_out_of_memory(), 1);
    }
}

// ---------------------------------------------------------------------------
// cur_smooth

// 130 values of 10 with 100 at 0 and 60 (baseline: mean 11.5, std about 11.6,
// both pulled to 11.5 + 0.5 * 88.5) and at 125 and 129 (after the baseline: kept).
TEST(TbrSmooth, PullsInBaselineOutliersThenAveragesFivePoints) {
    std::vector<double> x(130, 10.0);
    x[0] = x[60] = x[125] = x[129] = 100.0;
    cur_smooth(x.data(), 130);
    std::vector<double> want(130, 10.0);
    want[0] = 55.75;  // the first two and last two are not averaged
    want[2] = 95.75 / 5.0;
    for (std::size_t i = 58; i <= 62; ++i) want[i] = 95.75 / 5.0;
    for (std::size_t i = 123; i <= 126; ++i) want[i] = 140.0 / 5.0;
    want[127] = 230.0 / 5.0;
    want[129] = 100.0;
    EXPECT_EQ(x, want);
}

// 10 values of 12 and 10 of 8 among 100 of 10: mean 10, std (80 / 119)^0.5,
// so 12 and 8 lie 2.44 deviations out and are pulled halfway in. Four values
// take no moving average.
TEST(TbrSmooth, PullInBeyondTwoDeviations) {
    std::vector<double> x(120, 10.0);
    for (std::size_t i = 0; i < 10; ++i) {
        x[i] = 12.0;
        x[110 + i] = 8.0;
    }
    std::vector<double> want(120, 10.0);
    for (std::size_t i = 0; i < 10; ++i) {
        want[i] = 11.0;
        want[110 + i] = 9.0;
    }
    cur_smooth(x.data(), 4);
    EXPECT_EQ(x, want);
}

// The in-place average against the literal form that averages a full copy.
TEST(TbrSmooth, MatchesTheCopyingForm) {
    for (int n : {0, 3, 4, 5, 6, 7, 119, 120, 121, 300}) {
        SCOPED_TRACE(n);
        std::vector<double> x =
            lcg_curve(n > 120 ? n : 120, 17u + static_cast<unsigned>(n), -5.0, 20.0);
        x[10] = 90.0;  // an outlier for the pull-in
        std::vector<double> want = x;
        double mean_std[2];
        cal_std(want.data(), 120, mean_std);
        const std::vector<double> base(want.begin(), want.begin() + 120);
        for (std::size_t i = 0; i < 120; ++i)
            if (std::fabs(base[i] - mean_std[0]) > 2 * mean_std[1])
                want[i] = mean_std[0] + 0.5 * (base[i] - mean_std[0]);
        const std::vector<double> tmp(want.begin(), want.begin() + n);
        if (n >= 5)
            for (std::size_t i = 2; i + 2 < tmp.size(); ++i)
                want[i] = ((((tmp[i - 2] + tmp[i - 1]) + tmp[i]) + tmp[i + 1]) + tmp[i + 2]) / 5;
        cur_smooth(x.data(), n);
        EXPECT_EQ(x, want);
    }
}

// ---------------------------------------------------------------------------
// curve_characters

struct CharacterCase {
    const char *name;
    std::vector<double> tail;  // after the 9/11 baseline
    std::vector<int> didis, birds;
    int above, inside, below;
    double max, min;
};

TEST(TbrCharacters, CountsCrossingsAndExtremes) {
    const CharacterCase cases[] = {
        {"rise held for three values", {12, 12, 12, 10, 10}, {120}, {}, 3, 122, 0, 12, 9},
        {"spike undone by the three-value mean", {10, 12, 10, 10, 10}, {}, {}, 1, 124, 0, 12, 9},
        {"drop held for three values", {10, 8, 8, 8, 10}, {}, {121}, 0, 122, 3, 11, 8},
        {"rise in the last two values", {10, 10, 10, 12, 12}, {}, {}, 2, 123, 0, 12, 9},
        {"rise from exactly the upper edge",
         {kUp911, 12, 12, 12, 10, 10},
         {},
         {},
         3,
         123,
         0,
         12,
         9},
        {"drop from exactly the lower edge", {kDown911, 8, 8, 8, 10, 10}, {}, {}, 0, 123, 3, 11, 8},
        {"values on the edges are inside",
         {kDown911, kDown911, kUp911, kUp911, 10},
         {},
         {},
         0,
         125,
         0,
         kUp911,
         kDown911},
    };
    for (const CharacterCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = concat(baseline_9_11(), c.tail);
        const int n = static_cast<int>(x.size());
        std::vector<int> birds(x.size(), -1), didis(x.size(), -1);
        struct_result r{};
        r.birds = birds.data();
        r.didis = didis.data();
        curve_characters(x.data(), n, nullptr, &r);
        EXPECT_EQ(r.baseHigh, kUp911);
        EXPECT_EQ(r.baseLow, kDown911);
        EXPECT_EQ(ints(r.didis, r.dn), c.didis);
        EXPECT_EQ(ints(r.birds, r.bn), c.birds);
        EXPECT_EQ(r.sections[0], c.above);
        EXPECT_EQ(r.sections[1], c.inside);
        EXPECT_EQ(r.sections[2], c.below);
        EXPECT_EQ(r.max, c.max);
        EXPECT_EQ(r.min, c.min);
    }
}

// Position 1 rises above the band but a crossing needs two values before it:
// the first one reported is at 3.
TEST(TbrCharacters, CrossingsStartAtPositionTwo) {
    std::vector<double> x = concat(baseline_9_11(), {10, 10, 10, 10, 10});
    x[1] = x[3] = x[4] = x[5] = 30.0;
    std::vector<int> birds(x.size()), didis(x.size());
    struct_result r{};
    r.birds = birds.data();
    r.didis = didis.data();
    curve_characters(x.data(), static_cast<int>(x.size()), nullptr, &r);
    EXPECT_EQ(ints(r.didis, r.dn), std::vector<int>{3});
}

// ---------------------------------------------------------------------------
// cal_report

// Expected scores worked by hand from the closed-form band of the 9/11
// baseline (and checked with a separate transcription).
TEST(TbrReport, ScoresOfKnownCurves) {
    struct Case {
        const char *name;
        std::vector<double> tail;
        std::vector<int> report;
    };
    std::vector<double> half_high(30, 13.0);
    for (int i = 0; i < 15; ++i) half_high.insert(half_high.end(), {10.0, 12.0});
    // Mean 10, std_t 0.6875 (20 / 19)^0.5: s = 29.75 -> 30, stability exactly 90.
    std::vector<double> narrower;
    for (int i = 0; i < 10; ++i) narrower.insert(narrower.end(), {10.6875, 9.3125});
    const Case cases[] = {
        // mean_t 13 > 10: r limited to -1; s = -4.97 -> -5.
        {"higher and wider", {12, 14, 12, 14, 12, 14, 12, 14, 12, 14}, {0, 52, 20, 55, 0}},
        // mean_t 12, std_t (90 / 59)^0.5: r = -0.81, s = -23.
        {"somewhat higher", half_high, {0, 57, 28, 37, 0}},
        // std_t 0: r = +inf -> 1, s = 100 -> 40; 20 of 140 below.
        {"flat and low", std::vector<double>(20, 5.0), {14, 43, 100, 100, 0}},
        // The line gives about -49.6 at 0, raised to 0.
        {"far below: mapped values raised to 0",
         std::vector<double>(20, 0.0),
         {14, 43, 100, 100, 0}},
        // The line gives about 149.6 at 20, capped at 100; r = -inf -> -1.
        {"far above: mapped values capped at 100",
         std::vector<double>(20, 20.0),
         {0, 57, 20, 100, 1}},
        {"stability 90 is abnormal", narrower, {0, 50, 60, 90, 1}},
        // std_t 0 and mean_t 10: r = 0 / 0 scores 0; steady and not low: abnormal.
        {"flat at the mean", std::vector<double>(20, 10.0), {0, 50, 0, 100, 1}},
        // One test value: std_t = 0 / 0.
        {"n = 121", {10.0}, {0, 50, 0, 0, 0}},
        // No test value: mean_t = 0 / 0, std_t = (0 / -1)^0.5 = 0.
        {"n = 120", {}, {0, 50, 0, 100, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = concat(baseline_9_11(), c.tail);
        int report[5] = {-9, -9, -9, -9, -9};
        cal_report(x.data(), static_cast<int>(x.size()), report);
        EXPECT_EQ(std::vector<int>(report, report + 5), c.report);
    }
}

// A value exactly on the lower edge counts for wa_score (at or below) while
// curve_characters counts it inside the band (strictly below needed).
TEST(TbrReport, LowerEdgeCountsForTheScoreButNotAsBelow) {
    const std::vector<double> x = concat(baseline_9_11(), std::vector<double>(20, kDown911));
    int report[5];
    cal_report(x.data(), 140, report);
    EXPECT_EQ(report[0], 14) << "20 of 140 at or below the edge";
    std::vector<int> birds(140), didis(140);
    struct_result r{};
    r.birds = birds.data();
    r.didis = didis.data();
    curve_characters(x.data(), 140, nullptr, &r);
    EXPECT_EQ(r.sections[2], 0);
    EXPECT_EQ(r.sections[1], 140);
}

TEST(TbrReport, ScoresStayInTheirRanges) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const int n = 121 + static_cast<int>(seed * 7);
        // Test parts far off, close to, and wider or narrower than the baseline.
        std::vector<double> x = lcg_curve(120, seed, 5.0, 10.0);
        const std::vector<double> tail =
            lcg_curve(n - 120, seed + 1000, 0.5 * seed, 0.6 * static_cast<double>(seed % 9 + 1));
        x.insert(x.end(), tail.begin(), tail.end());
        int report[5];
        cal_report(x.data(), n, report);
        EXPECT_GE(report[0], 0);
        EXPECT_LE(report[0], 100);
        EXPECT_GE(report[1], 0);
        EXPECT_LE(report[1], 100);
        EXPECT_GE(report[2], 20);
        EXPECT_LE(report[2], 100);
        EXPECT_GE(report[3], 20);
        EXPECT_LE(report[3], 100);
        EXPECT_EQ(report[4], report[3] > 89 && report[0] < 11 ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// tbr_output_wave, freePoint, lowestToSort

std::vector<float> floats(const float *p, int n) { return std::vector<float>(p, p + n); }

// Runs the wave analysis, checks the arrays are its own, and frees them.
struct Wave {
    tbr_output_t out;
    std::vector<float> values;
    std::vector<int> didis, birds;
};
Wave run_wave(const std::vector<float> &in, float up, float down) {
    Wave w;
    w.out = tbr_output_wave(in.data(), static_cast<int>(in.size()), up, down);
    w.values = floats(w.out.newtbrs_point, w.out.newtbrs_len);
    w.didis = ints(w.out.didis_point, w.out.didis_len);
    w.birds = ints(w.out.birds_point, w.out.birds_len);
    EXPECT_EQ(tbr_output.newtbrs_point, w.out.newtbrs_point);
    freePoint();
    return w;
}

const float kGap = 9.8f;

TEST(TbrWave, FillsMissingValues) {
    struct Case {
        const char *name;
        std::vector<float> in, out;
    };
    // Baselines 3 and 1: the baseline middle is 2.
    const Case cases[] = {
        {"run at the start, then a present value", {kGap, kGap, 5, 1}, {2, 5, 5, 1}},
        {"single value takes the one before", {1, kGap, 2}, {1, 1, 2}},
        {"run inside: before, middle, after", {1, kGap, kGap, kGap, 4}, {1, 1, 2, 4, 4}},
        {"run at the end", {3, kGap, kGap}, {3, 3, 2}},
        {"single value at the end", {3, kGap}, {3, 3}},
        {"single value at the start", {kGap, 4}, {4, 4}},
        {"only missing values", {kGap, kGap}, {2, 2}},
        {"a value next to 9.8 is present", {9.79f, 9.81f}, {9.79f, 9.81f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Wave w = run_wave(c.in, 3.0f, 1.0f);
        EXPECT_EQ(w.values, c.out);
        int missing = 0;
        for (float v : c.in) missing += v == kGap;
        EXPECT_EQ(w.out.null_num, missing);
        EXPECT_EQ(w.out.have_null_flag, missing > 0 ? 1 : 0);
    }
}

TEST(TbrWave, WorkedExample) {
    const Wave w = run_wave({kGap, kGap, 5.0f, 1.0f}, 3.0f, 1.0f);
    EXPECT_EQ(w.out.error_flag, 0);
    EXPECT_EQ(w.out.newtbrs_len, 4);
    EXPECT_EQ(w.values, (std::vector<float>{2, 5, 5, 1}));
    EXPECT_EQ((std::vector<int>(w.out.sections_num, w.out.sections_num + 3)),
              (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(w.didis, std::vector<int>{2});
    EXPECT_EQ(w.out.birds_len, 0);
    EXPECT_EQ(w.out.max_tbr, 5.0f);
    EXPECT_EQ(w.out.min_tbr, 1.0f);
}

TEST(TbrWave, ExtremesAndRegions) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<float> in;
        float max, min;
        std::vector<int> sections;
    };
    const Case cases[] = {
        {"all below -2: max stays -2", {-3, -5, -2.5f}, -2.0f, -5.0f, {0, 0, 3}},
        {"all above 2: min stays 2", {4, 2.5f, 7}, 7.0f, 2.0f, {2, 1, 0}},
        {"infinities and NaN are never extremes", {inf, -inf, nan, 0.5f}, 0.5f, 0.5f, {1, 0, 3}},
        {"on the baselines", {3, 1, 1.5f}, 3.0f, 1.0f, {0, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Wave w = run_wave(c.in, 3.0f, 1.0f);
        EXPECT_EQ(w.out.max_tbr, c.max);
        EXPECT_EQ(w.out.min_tbr, c.min);
        EXPECT_EQ((std::vector<int>(w.out.sections_num, w.out.sections_num + 3)), c.sections);
    }
}

TEST(TbrWave, PairScan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<float> in;
        std::vector<int> didis, birds;
    };
    // Baselines 3 and 1.
    const Case cases[] = {
        {"L = 3: no scan", {0, 5, 5}, {}, {}},
        {"L = 4: only the first pair", {0, 0, 10, 10}, {}, {}},
        {"L = 4: the first pair rises", {0, 8, 10, 10}, {2}, {}},
        {"L = 5: still one pair", {0, 0, 10, 10, 10}, {}, {}},
        {"L = 6: two pairs", {0, 0, 10, 10, 0, 0}, {4}, {}},
        {"alternating fills room for L / 4 rises", {1, 9, 0, 0, 5, 5, 0, 0}, {2, 6}, {4}},
        {"alternating, L = 12", {2, 2, 5, 5, 0, 0, 5, 5, 0, 0, 5, 5}, {4, 8}, {6, 10}},
        {"starting above: no rise", {5, 5, 5, 5, 5, 5}, {}, {}},
        {"mean on the upper line is inside", {5, 5, 3, 3, 5, 5, 0, 0}, {6}, {}},
        {"mean on the lower line keeps the state", {5, 5, 1, 1, 0, 0, 0, 0}, {}, {6}},
        {"inside then above then below", {5, 5, 2, 2, 0, 0, 4, 4, 9, 9}, {8}, {6}},
        {"NaN pair keeps the state", {5, 5, 0, nan, 5, 5, 0, 0}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Wave w = run_wave(c.in, 3.0f, 1.0f);
        EXPECT_EQ(w.didis, c.didis);
        EXPECT_EQ(w.birds, c.birds);
    }
}

TEST(TbrWave, FreePointClearsItsReferences) {
    const std::vector<float> in = {1, 2, 3, 4, 5};
    const tbr_output_t out = tbr_output_wave(in.data(), 5, 3.0f, 1.0f);
    ASSERT_NE(out.newtbrs_point, nullptr);
    freePoint();
    EXPECT_EQ(tbr_output.newtbrs_point, nullptr);
    EXPECT_EQ(tbr_output.didis_point, nullptr);
    EXPECT_EQ(tbr_output.birds_point, nullptr);
    freePoint();  // a second call frees nothing again
    EXPECT_EQ(tbr_output.newtbrs_point, nullptr);
}

TEST(TbrWave, EmptyAndNegativeLengths) {
    const tbr_output_t empty = tbr_output_wave(nullptr, 0, 3.0f, 1.0f);
    EXPECT_EQ(empty.error_flag, 0);
    EXPECT_EQ(empty.newtbrs_len, 0);
    EXPECT_EQ(empty.max_tbr, -2.0f);
    EXPECT_EQ(empty.min_tbr, 2.0f);
    EXPECT_NE(empty.newtbrs_point, nullptr);
    freePoint();

    const tbr_output_t negative = tbr_output_wave(nullptr, -4, 3.0f, 1.0f);
    expect_failed_record(negative);
    freePoint();
}

// Each of the three allocations refused in turn: error_flag 1, no reference to
// this call's or an earlier call's arrays, and the earlier arrays untouched
// for their holder. A later call that succeeds clears error_flag.
TEST(TbrWave, RefusedAllocation) {
    const std::vector<float> in = {kGap, kGap, 5.0f, 1.0f, 0.0f, 0.0f, 7.0f, 7.0f};
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        const tbr_output_t earlier = tbr_output_wave(in.data(), 8, 3.0f, 1.0f);
        tbr_output_t failed;
        {
            alg_clear_out_of_memory();
            RefuseNthAllocation refuse(nth);
            failed = tbr_output_wave(in.data(), 8, 3.0f, 1.0f);
            EXPECT_EQ(RefuseNthAllocation::requests(), nth) << "stops at the refusal";
        }
        EXPECT_EQ(alg_out_of_memory(), 1);
        expect_failed_record(failed);
        expect_failed_record(tbr_output);
        freePoint();  // frees nothing: the failed call holds no arrays
        EXPECT_EQ(floats(earlier.newtbrs_point, 4), (std::vector<float>{2, 5, 5, 1}));
        std::free(earlier.newtbrs_point);
        std::free(earlier.didis_point);
        std::free(earlier.birds_point);
    }
    const tbr_output_t again = tbr_output_wave(in.data(), 8, 3.0f, 1.0f);
    EXPECT_EQ(again.error_flag, 0);
    EXPECT_EQ(again.newtbrs_len, 8);
    freePoint();
}

TEST(TbrWave, LowestToSortIsAnAscendingExchangeSort) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> in, out;
        int l;
    };
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 3}, 3}, {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, 5},
        {{2, 1}, {2, 1}, 1},       {{2, 1}, {2, 1}, 0},
        {{2, 1}, {2, 1}, -3},      {{3, 1, 2}, {1, 3, 2}, 2},  // only the first l values
    };
    for (const Case &c : cases) {
        std::vector<float> a = c.in;
        lowestToSort(a.data(), c.l);
        EXPECT_EQ(a, c.out);
    }
    // NaN never compares greater: [NaN, 1, 0] only swaps 1 and 0.
    float with_nan[3] = {nan, 1, 0};
    lowestToSort(with_nan, 3);
    EXPECT_TRUE(std::isnan(with_nan[0]));
    EXPECT_EQ(with_nan[1], 0.0f);
    EXPECT_EQ(with_nan[2], 1.0f);
    // Equal values keep their order: 0.0 before -0.0 stays.
    float zeros[2] = {0.0f, -0.0f};
    lowestToSort(zeros, 2);
    EXPECT_FALSE(std::signbit(zeros[0]));
    EXPECT_TRUE(std::signbit(zeros[1]));
}

}  // namespace
