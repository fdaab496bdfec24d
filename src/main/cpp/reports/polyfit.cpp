// Least-squares polynomial fit through the normal equations, and the Gaussian
// elimination that solves them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "reports/polyfit.h"

bool alg::fit_polynomial(int n, const double *x, const double *y, int poly_n, double *a) {
    const size_t points = n > 0 ? static_cast<size_t>(n) : 0;
    const size_t terms = static_cast<size_t>(poly_n) + 1;
    const size_t sums = 2 * terms - 1;
    // One block: powers p, the copy q of y, the power sums, the right-hand sums, the matrix.
    const uint64_t total = 2 * uint64_t{points} + sums + terms + uint64_t{terms} * terms;
    double *block = n > 0 ? alg::alloc_array<double>(static_cast<long long>(total)) : nullptr;
    if (!block) {
        for (size_t i = 0; i < terms; ++i) a[i] = std::numeric_limits<double>::quiet_NaN();
        return n <= 0;
    }
    double *p = block, *q = p + points, *sumxx = q + points, *sumxy = sumxx + sums;
    double *ata = sumxy + terms;
    for (size_t j = 0; j < points; ++j) {
        p[j] = 1.0;
        q[j] = y[j];
    }
    // Powers of x by repeated multiplication, summed in order of the points.
    for (size_t i = 0; i < sums; ++i) {
        double s = 0.0;
        for (size_t j = 0; j < points; ++j) {
            s += p[j];
            p[j] *= x[j];
        }
        sumxx[i] = s;
    }
    for (size_t i = 0; i < terms; ++i) {
        double s = 0.0;
        for (size_t j = 0; j < points; ++j) {
            s += q[j];
            q[j] *= x[j];
        }
        sumxy[i] = s;
    }
    for (size_t r = 0; r < terms; ++r)
        for (size_t c = 0; c < terms; ++c) ata[r * terms + c] = sumxx[r + c];
    gauss_solve(poly_n + 1, ata, a, sumxy);
    std::free(block);
    return true;
}

extern "C" {

void polyfit(int n, const double *x, const double *y, int poly_n, double *a) noexcept {
    if (poly_n < 0) return;
    alg::fit_polynomial(n, x, y, poly_n, a);
}

void gauss_solve(int n, double *A, double *x, double *b) noexcept {
    if (n <= 0) return;
    const auto at = [A, n](int i, int j) -> double & { return A[i * n + j]; };
    for (int k = 0; k < n - 1; ++k) {
        // Pivot: the largest diagonal element among rows k..n-2 (the last row
        // is never chosen); ties keep the earlier row.
        int r = k;
        double largest = std::fabs(at(k, k));
        for (int j = k + 1; j < n - 1; ++j) {
            if (std::fabs(at(j, j)) > largest) {
                largest = std::fabs(at(j, j));
                r = j;
            }
        }
        if (r != k)
            for (int m = 0; m < n; ++m) std::swap(at(k, m), at(r, m));
        std::swap(b[k], b[r]);
        // Eliminate below row k; column k itself is left as it is (never read again).
        for (int j = k + 1; j < n; ++j) {
            for (int m = k + 1; m < n; ++m) at(j, m) = at(j, m) - (at(j, k) * at(k, m)) / at(k, k);
            b[j] = b[j] - (at(j, k) * b[k]) / at(k, k);
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= at(i, j) * x[j];
        x[i] = s / at(i, i);
    }
}

}  // extern "C"
