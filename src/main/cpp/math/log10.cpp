// log10, correctly rounded for every double.
//
// Fast path, in double-double: x = 2^E * m * 2^-s with m in [1, 2) within 2^-9
// of c_i = 1 + i/256 (s = 1 where c_i > sqrt(2)). With the table's recip ~ 1/c_i
// (20 bits),
//   log10 x = E log10 2 + T_i + log1p(r) / ln 10,   T_i = -log10(recip * 2^s),
//   r = m * recip - 1, formed exactly, |r| <= 2^-9 + 2^-20,
//   log1p(r) / ln 10 = (r - r^2/2) / ln 10 (double-double) + r^3 Q(r) / ln 10 (double),
//   Q(r) = 1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8.
// Error of the last line, in units of A = |r / ln 10|, u = 2^-53. Each step of
// fast_path carries its tag and its share; the shares add up as follows.
//   [T] the series truncated after r^8 / 8: r^8 / 9 <= 2^-75.1.
//   [C] the cubic term, at most r^2 / 3 <= 2^-19.58 of A, with a relative error
//       of u each from RN(rh^2), RN(sh rh), the product by q and the product by
//       kInvLn10Hi, 2.25 u from q, 3 u from rh in place of r, 0.23 u from
//       kInvLn10Hi in place of 1 / ln 10: 9.5 u of it, 2^-69.33.
//   [L] the low parts: al 2^-77.7, bl 2^-87.7, and the four sums of lo that
//       carry them (each below 2^-25.5 A) 2^-78.5 each: 2^-75.9.
//   [R] the remaining terms and their roundings, below 2^-100.
// In all 2^-69.33 + 2^-75.1 + 2^-75.9 + 2^-100 < 2^-69.28.
// Relative to log10 x, with |log x| >= 0.344 when E != 0, >= 2^-10 when E = 0
// and i is neither 0 nor 256, and >= |r| / 1.002 when T_i = 0 (i = 0 or 256),
// A is at most 2^1.003 |log10 x|, so the error is at most 2^-68.28 |log10 x|;
// [K] the table, log10 2 and 1/ln 10 (each within 2^-94 relative, 2^-92.3 in
// all) and the five roundings of their low parts' product and sums (2^-95
// each) add less than 2^-90. So
// |hi + lo - log10 x| < 2^-68.2 |log10 x| <= kFastRelativeError |hi| = 2^-68 |hi|,
// and the fast result is returned only if every value within 2^-68 |hi| of
// hi + lo rounds to hi.
//
// Otherwise (about one call in 8 000) the multi-precision path decides
// (log10_slow.cpp). Only the powers of ten have a rational log10, and the 10^k
// that are doubles (k = 0..22), whose log10 is the double k, are answered
// before it: for every input it sees, the exact value is neither a double nor a
// midpoint between two, so its rounding is always decided.
//
// Products are exact by Veltkamp splitting: no fused multiply-add is needed.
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

// m with its 20 lowest fraction bits cleared: 33 significant bits, so that its
// product with a 20-bit reciprocal is exact.
inline double top_33_bits(double m) { return double_of(bits_of(m) & ~((uint64_t{1} << 20) - 1)); }

// Whether every value within the fast path's error bound of hi + lo rounds to
// nearest to hi, tested as RN(hi + lo * (1 + 2^-13)) == hi. Let h be half the
// gap from hi to its neighbour on the side of lo (h >= 2^-54 |hi|) and
// e = 2^-68 |hi| the bound. If the test passes, |lo| (1 + 2^-13) (1 - 2^-53) <= h,
// so h - |lo| >= 2^-13.1 h > 2^-14 h >= e: every value within e of hi + lo lies
// strictly inside hi's rounding interval. A sum that lands exactly on h, which
// the tie rule could round to hi, is covered by the same margin.
bool rounds_to_hi(DoubleDouble y) {
    constexpr double kFactor = 1 + 0x1p-13;
    static_assert(kFastRelativeError <= 0x1p-68, "the factor covers errors up to 2^-68 |hi|");
    return y.hi + y.lo * kFactor == y.hi;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// k if x = 10^k exactly (k = 0..22), else -1, for x > 0. 10^k lies in binade
// floor(k log2 10), so binade e holds at most 10^floor(e log10 2) or the next
// power; outside binades 0..73 the clamped candidates cannot equal x.
int exact_power_of_ten(double x) {
    int e = static_cast<int>(bits_of(x) >> 52) - 1023;
    e = e < 0 ? 0 : (e > 73 ? 73 : e);
    const int k = static_cast<int>(e * 0.30102999566398120);  // 0..21
    const bool at_k = x == kPowersOfTen[k], at_next = x == kPowersOfTen[k + 1];
    if (at_k | at_next) return at_k ? k : k + 1;
    return -1;
}

constexpr int kFirstSlowLimbs = 2;

inline DoubleDouble fast_path(double x) {
    const Reduced red = reduce(x);
    const LogTableEntry &t = kLogTable[red.index];

    // r = m * recip - 1 = rh + rl exactly: both partial products are exact and
    // mh * recip is within a factor 2 of 1, so subtracting 1 is exact too.
    // |rl| <= u |rh|.
    const double mh = top_33_bits(red.m);
    const double ml = red.m - mh;
    double rh, rl;
    two_sum(mh * t.recip - 1.0, ml * t.recip, rh, rl);

    // r^2 = sh + sl + 2 rh rl (+ rl^2, [R] below 2^-115 |r|). sh + sl = rh^2
    // exactly (Dekker's product; |rh_lo| <= 2^-26 |rh|).
    double rh_hi, rh_lo;
    split(rh, rh_hi, rh_lo);
    const double sh = rh * rh;  // [C] u, where the cubic term uses sh for rh^2
    const double sl = ((rh_hi * rh_hi - sh) + 2.0 * (rh_hi * rh_lo)) + rh_lo * rh_lo;

    // r / ln 10 = ah + al + ...,  r^2 / (2 ln 10) = bh + bl + ...: the leading
    // products of two halves (26 bits by at most 26) are exact, al and bl
    // (below 2^-25.5 of them) carry two roundings each, the remaining terms are
    // in `rest`.
    const double ah = rh_hi * kInvLn10HiHi;  // exact
    // |rh_lo kInvLn10Hi| <= 2^-26 A rounds: 2^-79 A; |al| <= 2^-25.5 A, so its
    // sum rounds by 2^-78.5 A: [L] 2^-77.7 A.
    const double al = rh_hi * kInvLn10HiLo + rh_lo * kInvLn10Hi;
    double sh_hi, sh_lo;
    split(sh, sh_hi, sh_lo);
    constexpr double kHalf = 0.5;
    const double bh = sh_hi * (kHalf * kInvLn10HiHi);  // exact
    // As al, on a term r / 2 <= 2^-10 of A: [L] 2^-87.7 A.
    const double bl = sh_hi * (kHalf * kInvLn10HiLo) + sh_lo * (kHalf * kInvLn10Hi);
    // [R] terms below 2^-52.9 A (rh kInvLn10Lo, rl kInvLn10Hi, sl / 2 and rh rl
    // times 1 / ln 10, sh kInvLn10Lo / 2) and their roundings, below 2^-103 A;
    // rl kInvLn10Lo is left out (2^-108 A).
    const double rest = (rh * kInvLn10Lo + rl * kInvLn10Hi) -
                        ((kHalf * sl + rh * rl) * kInvLn10Hi + sh * (kHalf * kInvLn10Lo));

    // r^3 Q(r) / ln 10, Q by Estrin's scheme on rh and sh. The cubic term is at
    // most r^2 / 3 <= 2^-19.58 of A; its shares below are relative to it.
    // Q at rh in place of r is within 0.75 u |rh| of it: [R].
    // q >= 0.3328: RN(1/3), the sum with -rh / 4 and the outer sum round by
    // 2^-55 each (all in [1/4, 1/2)), the inner terms' roundings are damped by
    // sh / 5 <= 2^-20 (below 2^-15 u of q): [C] 2.25 u.
    const double q = (1.0 / 3 + rh * (-1.0 / 4)) +
                     sh * ((1.0 / 5 + rh * (-1.0 / 6)) + sh * (1.0 / 7 + rh * (-1.0 / 8)));
    // [C] sh rh, the product by q and the product by kInvLn10Hi round: 3 u;
    // rh^3 in place of r^3: 3 u; kInvLn10Hi in place of 1 / ln 10: 0.23 u.
    const double cubic = ((sh * rh) * q) * kInvLn10Hi;

    // log1p(r) / ln 10 = p2 + (e1 + e2 + al - bl + rest), the two sums exact;
    // |e1|, |e2| <= u A.
    double p1, e1, p2, e2;
    fast_two_sum(ah, -bh, p1, e1);
    fast_two_sum(p1, cubic, p2, e2);

    // log10 x = E log10 2 + T_i + log1p(r) / ln 10. The sums are ordered by
    // magnitude: |E log10 2| >= 0.30 > 0.16 > |T_i| unless E = 0, and |T_i| is
    // at least twice the 2^-9 / (c_i ln 10) bound of |log1p(r) / ln 10| unless
    // T_i = 0 (i = 0 or 256).
    // Both sums exact; |c1| <= u |s1|, |c2| <= u |s2|.
    const double exponent = red.exponent;
    double s1, c1, s2, c2;
    fast_two_sum(exponent * kLog10Of2Hi, t.log10_hi, s1, c1);
    fast_two_sum(s1, p2, s2, c2);
    // [K] the product and the three sums of the left part round by less than
    // 2^-95 |log10 x| each. [R] e1 + e2 rounds by 2^-105 A. [L] (al - bl), its
    // sum with e1 + e2, the sum with rest and the outer sum are below
    // 2^-25.5 A: 2^-78.5 A each (the outer sum's rounding of the left part,
    // below 2^-42 |log10 x|, is the fifth of [K]).
    const double lo =
        ((c1 + c2) + (exponent * kLog10Of2Lo + t.log10_lo)) + (((e1 + e2) + (al - bl)) + rest);
    DoubleDouble y;
    fast_two_sum(s2, lo, y.hi, y.lo);  // exact
    return y;
}

}  // namespace

DoubleDouble log10_fast(double x) { return fast_path(x); }

}  // namespace detail

double log10(double x) {
    const uint64_t b = detail::bits_of(x);
    if (b >= detail::bits_of(std::numeric_limits<double>::infinity())) {  // sign set, inf or NaN
        if (x != x) return x + x;
        if (x == 0) return -std::numeric_limits<double>::infinity();
        return x > 0 ? x : std::numeric_limits<double>::quiet_NaN();
    }
    if (b == 0) return -std::numeric_limits<double>::infinity();

    const detail::DoubleDouble y = detail::fast_path(x);
    if (detail::rounds_to_hi(y)) return y.hi;  // exactly k for x = 10^k too: k is a double
    // 10^k (k = 0..22), whose log10 k is a double, before the multi-precision path,
    // which only decides values that are not doubles.
    const int k = detail::exact_power_of_ten(x);
    if (k >= 0) return k;
    return detail::log10_slow(x, detail::kFirstSlowLimbs);
}

}  // namespace alg::math
