// Each report function with each of its working allocations refused in turn:
// the result its declaration states for a refused allocation, and the calling
// thread's out-of-memory indication raised (and left low when nothing was
// refused).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alg_algorithm.h"
#include "support/refuse_allocation.h"

namespace {

using Curve = std::vector<double>;

// Deviations from the median 1.0: 0, .1, .1, .05, .05, 0, 49; the 50 lies
// beyond 3 * 1.482602 * 0.05 and is the one outlier.
const Curve kSpiked = {1.0, 1.1, 0.9, 1.05, 0.95, 1.0, 50.0};

// The length must stay at 179 or more, because rader_map gives five zeros for shorter curves and a
// refusal could not be told from success. The values run from 0.400 to 0.416, so the curve is not
// constant, which keeps its deviations above zero.
Curve radar_curve() {
    Curve c(200);
    for (size_t i = 0; i < c.size(); ++i) c[i] = 0.4 + 0.001 * static_cast<double>(i % 17);
    return c;
}

struct Case {
    const char *function;
    // Vectors built inside the lambdas are not part of this count: outlier_pro expects 1 although
    // its lambda also copies kSpiked.
    int allocations;  // counted from the code: one per working array
    // False for focus_score_calculate, which skips a refused clean-up and still goes on to ask for
    // the median's array.
    bool stops;       // asks for nothing after a refusal
    // Runs the call with allocation `refused` refused (0: none) and checks its result.
    std::function<void(int refused)> call;
};

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        {"median", 1, true,
         [](int refused) {
             const double m = median(kSpiked.data(), 7);
             EXPECT_EQ(std::isnan(m), refused != 0) << m;
         }},
        {"median_s", 1, true,
         [](int refused) {
             const double m = median_s(kSpiked.data(), 7);
             EXPECT_EQ(std::isnan(m), refused != 0) << m;
         }},
        {"outlier_pro", 1, true,
         [](int refused) {
             // A fresh copy for each call, since the clean-up writes into its argument and kSpiked
             // is the reference for the unchanged case.
             Curve a = kSpiked;
             const double m = outlier_pro(a.data(), 7);
             if (refused) {
                 EXPECT_TRUE(std::isnan(m));
                 EXPECT_EQ(a, kSpiked) << "nothing replaced";
             } else {
                 EXPECT_EQ(m, 1.0);
                 EXPECT_EQ(a, (Curve{1.0, 1.1, 0.9, 1.05, 0.95, 1.0, 1.0}));
             }
         }},
        {"polyfit", 1, true,
         [](int refused) {
             const double x[] = {1, 2, 3}, y[] = {2, 4, 6};
             // Starting from zeros proves that a refused call writes NaN into both coefficients
             // rather than leaving them alone.
             double a[2] = {0, 0};
             polyfit(3, x, y, 1, a);
             if (refused) {
                 EXPECT_TRUE(std::isnan(a[0]) && std::isnan(a[1]));
             } else {
                 EXPECT_NEAR(a[1], 2.0, 1e-12);
             }
         }},
        // The clean-up's copy, the abscissas, the fit's block.
        {"rader_map", 3, true,
         [](int refused) {
             Curve c = radar_curve();
             // The sevens make a sum of 0 possible only if the call itself writes the scores, even
             // when it gives up early.
             int raders[5] = {7, 7, 7, 7, 7};
             rader_map(c.data(), 200, raders);
             const int sum = raders[0] + raders[1] + raders[2] + raders[3] + raders[4];
             if (refused) {
                 EXPECT_EQ(sum, 0) << "all five 0";
             } else {
                 EXPECT_NE(sum, 0);
             }
         }},
        // The clean-up's copy, then the median's.
        {"focus_score_calculate", 2, false,
         [](int refused) {
             // Ratios 0.20 .. 0.31 inside the population model, and one outlier.
             Curve feat(12), score(12), uncleaned(12);
             for (size_t i = 0; i < feat.size(); ++i) feat[i] = 0.2 + 0.01 * static_cast<double>(i);
             // Without this value 0.25 would stand here. The median becomes (0.26 + 0.27) / 2 =
             // 0.265, which lies inside the model and so has a non-zero rank.
             feat[5] = 3.0;
             double mean = 0, max = 0;
             int rank = -1;
             const focusStruct f =
                 focus_score_calculate(feat.data(), 12, score.data(), &mean, &max, &rank, 0);
             // A refused median is NaN and ranks 0. Refusing the first allocation only loses the
             // clean-up, so the rank must survive that.
             EXPECT_EQ(f.rank == 0, refused == 2) << f.rank;
             // Rebuilds the score from the same two steps without the clean-up. The 3.0 maps to
             // the floor of 0 and drags down its smoothed neighbours, so the curves match only
             // when the outlier was left in.
             map100_attention(feat.data(), 12, uncleaned.data());
             index_smooth(uncleaned.data(), 12);
             EXPECT_EQ(score == uncleaned, refused == 1) << "the clean-up skipped";
         }},
        {"smooth_array", 1, true,
         [](int refused) {
             // 1.00 .. 1.04 in turn, median 1.02; the 1000 is replaced by it.
             Curve a(40), out(40);
             for (size_t i = 0; i < a.size(); ++i) a[i] = 1.0 + 0.01 * static_cast<double>(i % 5);
             // Index 21 held 1.01 before the spike, so finding 1.02 there shows the median was put
             // in, not the old value restored. Taking it from the array keeps the comparison exact
             // to the last bit.
             const double median_value = a[2];
             a[21] = 1000.0;
             smooth_array(a.data(), 40, out.data());
             EXPECT_EQ(a[21], refused ? 1000.0 : median_value);
         }},
        {"add_device", 1, true,
         [](int refused) {
             const int slot = add_device("refused-allocation-test");
             EXPECT_EQ(slot < 0, refused != 0) << slot;
             // Removes the name after every run, so that the next run of this case starts without
             // it. The loop ends at the first negative result, which also covers a refused add.
             while (delete_device("refused-allocation-test") >= 0) {
             }
         }},
    };
    return table;
}

TEST(RefusedAllocation, EachOneGivesTheStatedResultAndRaisesTheIndication) {
    initAll();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.function);
        alg_clear_out_of_memory();
        {
            // Zero refuses nothing and only counts, which checks the table's figure. If a function
            // gains a working array, this fails before the loop below can miss the new refusal.
            const RefuseNthAllocation count(0);
            c.call(0);
            EXPECT_EQ(RefuseNthAllocation::requests(), c.allocations);
        }
        EXPECT_EQ(alg_out_of_memory(), 0) << "nothing refused";
        for (int k = 1; k <= c.allocations; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            {
                const RefuseNthAllocation refuse(k);
                c.call(k);
                if (c.stops) {
                    // The k-th request is the refused one, so a total of k means that it was also
                    // the last.
                    EXPECT_EQ(RefuseNthAllocation::requests(), k) << "nothing asked after";
                }
            }
            EXPECT_EQ(alg_out_of_memory(), 1);
            // Runs after the inner scope has ended, so nothing is refused. A successful call must
            // not hide an earlier failure from a caller that checks only once at the end.
            c.call(0);
            EXPECT_EQ(alg_out_of_memory(), 1) << "only the clear lowers it";
            alg_clear_out_of_memory();
            EXPECT_EQ(alg_out_of_memory(), 0);
        }
    }
}

TEST(RefusedAllocation, TheIndicationBelongsToTheThread) {
    alg_clear_out_of_memory();
    {
        const RefuseNthAllocation refuse(1);
        EXPECT_TRUE(std::isnan(median(kSpiked.data(), 7)));
    }
    int other = -1;
    // The join completes before `other` is read, so there is no race, and the starting -1 shows
    // that the thread really stored its own value.
    std::thread([&other] { other = alg_out_of_memory(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(alg_out_of_memory(), 1);
    // Leaves the indication low for whichever test runs next on this thread.
    alg_clear_out_of_memory();
}

}  // namespace
