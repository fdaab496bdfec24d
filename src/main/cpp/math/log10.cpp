// log10, correctly rounded for every double.
//
// Fast path, in double-double: x = 2^E * m * 2^-s with m in [1, 2), and m within
// 2^-9 of c_i = 1 + i/256. With the table's recip ~ 1/c_i (20 bits),
//   log x = E ln 2 + L_i + log1p(r),   r = m * recip - 1,   L_i = -log(recip * 2^s),
// where r is formed exactly and |r| <= 2^-9 + 2^-20. log1p(r) is
// r - r^2/2 (double-double) + r^3 (1/3 - r/4 + ... - r^5/8) (double). Error of
// log1p(r), relative to |r|: the truncated series 2^-75, the cubic term's
// rounding (six roundings on a term below 2^-19.5 |r|) 2^-70.1, the rest
// below 2^-100; together below 2^-69.9 |r|. Relative to log x, with |log x| >=
// 0.344 when E != 0, >= 2^-10 when E = 0 and i is not 0 or 256, and >= |r|/1.002
// when L_i = 0 (i = 0 or 256), that is at most 2^-68.9; the table (2^-106), ln 2
// (2^-94) and the sums and the product by 1/ln 10 (2^-100) add less than 2^-90.
// So |hi + lo - log10 x| <= 2^-68.8 |log10 x|, and the fast result is returned
// only if every value within 2^-68 |hi| of hi + lo rounds to hi.
//
// Otherwise (about one call in 10^4) the multi-precision path decides
// (log10_slow.cpp). Only the powers of ten have a rational log10, and those
// 10^k that are doubles (k = 0..22) are answered first, so the exact value is
// never a midpoint between two doubles and the rounding is always decided.
//
// Products are exact by Veltkamp splitting (no fused multiply-add is needed).
#include <limits>

#include "math/cr_math.h"
#include "math/log10_internal.h"

namespace alg::math {
namespace detail {
namespace {

// a + b = s + e exactly.
inline void two_sum(double a, double b, double &s, double &e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a + b = s + e exactly, for |a| >= |b| (or a = 0).
inline void fast_two_sum(double a, double b, double &s, double &e) {
    s = a + b;
    e = b - (s - a);
}

// a = hi + lo with hi of 26 bits and lo of 26 bits (|a| < 2^995).
inline void split(double a, double &hi, double &lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// a * b = p + e exactly (Dekker).
inline void two_prod(double a, double b, double &p, double &e) {
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    p = a * b;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// a * a = p + e exactly.
inline void two_square(double a, double &p, double &e) {
    double ah, al;
    split(a, ah, al);
    p = a * a;
    e = ((ah * ah - p) + 2.0 * (ah * al)) + al * al;
}

// m with its 20 lowest fraction bits cleared: 33 significant bits, so that its
// product with a 20-bit reciprocal is exact.
inline double top_33_bits(double m) { return double_of(bits_of(m) & ~((uint64_t{1} << 20) - 1)); }

// Whether every value within err of hi + lo rounds to nearest to hi (hi normal,
// not zero). Half the gap to each neighbour of |hi| is a power of two; the
// factor 0.99 covers the rounding of lo +- err.
bool rounds_to_hi(double hi, double lo, double err) {
    const uint64_t magnitude = bits_of(hi) & ~(uint64_t{1} << 63);
    const double half_up = double_of(((magnitude >> 52) - 53) << 52);  // ulp / 2
    const double half_down = (magnitude & kFractionMask) == 0 ? half_up * 0.5 : half_up;
    const double away = hi > 0 ? lo : -lo;  // lo measured away from zero
    return away + err < 0.99 * half_up && away - err > -0.99 * half_down;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// k if x = 10^k exactly (k = 0..22), else -1. 10^k lies in binade floor(k log2 10),
// so the binade e holds at most 10^floor(e log10 2) or the next power.
int exact_power_of_ten(double x) {
    const int e = static_cast<int>(bits_of(x) >> 52) - 1023;
    if (e < 0 || e > 73) return -1;
    const int k = static_cast<int>(e * 0.30102999566398120);
    for (int j = k; j <= k + 1 && j <= kLargestExactPower; ++j)
        if (x == kPowersOfTen[j]) return j;
    return -1;
}

constexpr int kFirstSlowLimbs = 2;

}  // namespace

DoubleDouble log10_fast(double x) {
    const Reduced red = reduce(x);
    const LogTableEntry &t = kLogTable[red.index];

    // r = m * recip - 1 = rh + rl exactly: both partial products are exact and
    // mh * recip is within a factor 2 of 1, so subtracting 1 is exact too.
    const double mh = top_33_bits(red.m);
    const double ml = red.m - mh;
    double rh, rl;
    two_sum(mh * t.recip - 1.0, ml * t.recip, rh, rl);

    // log1p(r) = p2 + pl.
    double sh, sl;
    two_square(rh, sh, sl);
    const double q =
        1.0 / 3 +
        rh * (-1.0 / 4 + rh * (1.0 / 5 + rh * (-1.0 / 6 + rh * (1.0 / 7 + rh * (-1.0 / 8)))));
    const double cubic = (sh * rh) * q;
    double p1, e1, p2, e2;
    fast_two_sum(rh, -0.5 * sh, p1, e1);
    fast_two_sum(p1, cubic, p2, e2);
    const double pl = ((e1 + e2) + rl) - (0.5 * sl + rh * rl);

    // log x = E ln 2 + L_i + log1p(r) = lh + ll.
    const double exponent = red.exponent;
    double s1, c1, s2, c2, lh, ll;
    two_sum(exponent * kLn2Hi, t.log_hi, s1, c1);
    two_sum(s1, p2, s2, c2);
    fast_two_sum(s2, (((c1 + c2) + exponent * kLn2Lo) + t.log_lo) + pl, lh, ll);

    // log10 x = log x / ln 10.
    double yh, ye;
    two_prod(lh, kInvLn10Hi, yh, ye);
    DoubleDouble y;
    fast_two_sum(yh, ye + (lh * kInvLn10Lo + ll * kInvLn10Hi), y.hi, y.lo);
    return y;
}

}  // namespace detail

double log10(double x) {
    const uint64_t b = detail::bits_of(x);
    if (b >= detail::bits_of(std::numeric_limits<double>::infinity())) {  // sign set, inf or NaN
        if (x != x) return x + x;
        if (x == 0) return -std::numeric_limits<double>::infinity();
        return x > 0 ? x : std::numeric_limits<double>::quiet_NaN();
    }
    if (b == 0) return -std::numeric_limits<double>::infinity();
    const int k = detail::exact_power_of_ten(x);
    if (k >= 0) return k;

    const detail::DoubleDouble y = detail::log10_fast(x);
    const double err = detail::kFastRelativeError * (y.hi > 0 ? y.hi : -y.hi);
    if (detail::rounds_to_hi(y.hi, y.lo, err)) return y.hi;
    return detail::log10_slow(x, detail::kFirstSlowLimbs);
}

}  // namespace alg::math
