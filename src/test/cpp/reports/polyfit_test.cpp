// Least-squares fits and the elimination with its own pivot rule.
#include <gtest/gtest.h>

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

TEST(GaussSolve, TheLastRowIsNeverAPivotCandidate) {
    // Only row 2 has a non-zero first element, but it is never chosen and the
    // diagonal of row 1 is 0: the elimination divides by zero.
    double A[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    double b[3] = {1, 2, 3}, x[3];
    gauss_solve(3, A, x, b);
    EXPECT_FALSE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]));
}

}  // namespace
