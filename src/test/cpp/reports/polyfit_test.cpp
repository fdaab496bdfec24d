// Least-squares fits and the elimination with its own pivot rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "alg_algorithm.h"

namespace {

using Curve = std::vector<double>;

TEST(Polyfit, StraightLinesAndAParabola) {
    struct Case {
        Curve x, y;
        int poly_n;
        Curve coefficients;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2}, {1, 3, 5}, 1, {1, 2}},
        {{1, 2, 3, 4}, {2, 4, 6, 8}, 1, {0, 2}},
        {{-1, 0, 1}, {1, 0, 1}, 2, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        Curve a(c.coefficients.size(), -9);
        polyfit(static_cast<int>(c.x.size()), c.x.data(), c.y.data(), c.poly_n, a.data());
        EXPECT_EQ(a, c.coefficients);
    }
}

TEST(Polyfit, DegenerateInputsGiveNaN) {
    const double x = 2, y = 3;
    double a[2] = {0, 0};
    polyfit(1, &x, &y, 1, a);
    EXPECT_TRUE(std::isnan(a[0]) && std::isnan(a[1])) << "one point";
    polyfit(0, nullptr, nullptr, 1, a);
    EXPECT_TRUE(std::isnan(a[0]) && std::isnan(a[1])) << "no point";
}

TEST(GaussSolve, PivotsOnTheLargerDiagonalAndLeavesTheEliminatedColumn) {
    // A(0,0) is 0: |A(1,1)| = 2 is larger, so rows 0 and 1 are exchanged.
    // Worked by hand (every step exact): x = (1, 2, 3).
    double A[9] = {0, 1, 1, 1, 2, 0, 2, 1, 3};
    double b[3] = {5, 5, 13}, x[3];
    gauss_solve(3, A, x, b);
    EXPECT_EQ(Curve(x, x + 3), (Curve{1, 2, 3}));
    EXPECT_EQ(Curve(A, A + 9), (Curve{1, 2, 0, 0, 1, 1, 2, -3, 6}));
    EXPECT_EQ(Curve(b, b + 3), (Curve{5, 5, 18}));
}

TEST(GaussSolve, PivotRowIsTheFirstLargestAbsoluteDiagonalBeforeTheLastRow) {
    // Row 0 is never touched after the first exchange, so it shows which row
    // was chosen at k = 0. Candidates are rows 1 and 2 (row 3 never is); they
    // compete on |A(j, j)|, not on the column elements A(j, 0) = 8, 16, 50.
    struct Case {
        const char *what;
        double a00, a11, a22;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"|-4| beats 1; the tie with row 2 keeps row 1", 1, -4, 4, 1},
        {"row 2 is larger still", 1, 4, 5, 2},
        {"nothing beats |A(0,0)| = 5: no exchange", 5, 4, 4, 0},
        {"a tie with A(0,0) keeps row 0", 4, 4, -4, 0},
    };
    for (const Case &c : cases) {
        const double A0[16] = {c.a00, 1, 0, 0, 8, c.a11, 1, 0, 16, 0, c.a22, 1, 50, 0, 0, 100};
        const double b0[4] = {10, 11, 12, 13};
        double A[16], b[4], x[4];
        std::copy(A0, A0 + 16, A);
        std::copy(b0, b0 + 4, b);
        gauss_solve(4, A, x, b);
        const int r = c.chosen;
        EXPECT_EQ(Curve(A, A + 4), Curve(A0 + 4 * r, A0 + 4 * r + 4)) << c.what;
        EXPECT_EQ(b[0], b0[r]) << c.what;
    }
}

TEST(GaussSolve, TheLastRowIsNeverAPivotCandidate) {
    // Only row 2 has a non-zero first element, but it is never chosen and the
    // diagonal of row 1 is 0: the elimination divides by zero.
    double A[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    double b[3] = {1, 2, 3}, x[3];
    gauss_solve(3, A, x, b);
    EXPECT_FALSE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]));
}

}  // namespace
