// Correctly rounded elementary functions, built from IEEE-754 basic operations
// (+, -, *, /, sqrt) and integer arithmetic only. Each result is the double
// nearest to the exact value (ties to even), so it is the same on every
// processor, compiler and maths library; the library calls these instead of
// the platform's log10, pow, cos and sin.
#ifndef ALG_MATH_CR_MATH_H
#define ALG_MATH_CR_MATH_H

#include <cmath>
#include <limits>

namespace alg::math {

// log10(x) correctly rounded for every double. NaN for NaN and x < 0, -inf for
// +-0, +inf for +inf; exactly k for x = 10^k.
double log10(double x);

// x to the power 0.5 as C's pow defines it, correctly rounded: the IEEE square
// root for x > 0, +0 for +-0, +inf for +-inf, NaN for NaN and negative x.
inline double pow_half(double x) {
    if (x > 0) return std::sqrt(x);
    if (x == 0) return 0.0;
    if (x == -std::numeric_limits<double>::infinity()) return -x;
    return std::numeric_limits<double>::quiet_NaN();
}

// cos and sin of the transform angle 6.283185306 / 2^k, correctly rounded, for
// k = 1..30 (from a table). Any other k gives cos 1 and sin 0.
void kfft_angle(int k, double *cos_theta, double *sin_theta);

}  // namespace alg::math

#endif
