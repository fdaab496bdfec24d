// The multi-precision path of log10, for the rare inputs whose fast result is
// too close to a midpoint between two doubles. It works in fixed point with
// n 64-bit limbs of fraction (u = 2^-64n) and one limb of integer part, counts
// a bound on its error in units of u as it goes, and doubles n until the
// enclosing interval rounds to a single double.
//
//   log x = E ln 2 + log y = E ln 2 + 2 atanh(z),   z = (y - 1) / (y + 1),
// with y = mantissa * 2^-(52 + shift) in [0.708, 1.417), so |z| < 0.18 and the
// series gains 4.9 bits per term. ln 2 and 1 / ln 10 come truncated from the
// generated tables (error below u each).
#include <cstdint>

#include "math/log10_internal.h"
#include "math/two_limb.h"

namespace alg::math::detail {
namespace {

constexpr int kMaxLimbs = 32;
constexpr int kConstantLimbs = sizeof kLn2Fixed / sizeof kLn2Fixed[0];
static_assert(kConstantLimbs > kMaxLimbs, "constants must be longer than any working precision");

// A non-negative fixed-point number: limb[0..n-1] the fraction, least
// significant first, limb[n] the integer part.
struct Fixed {
    int n;
    uint64_t limb[kMaxLimbs + 1];

    explicit Fixed(int limbs) : n(limbs), limb() {}
    bool is_zero() const {
        for (int i = 0; i <= n; ++i)
            if (limb[i] != 0) return false;
        return true;
    }
};

// num / den truncated, for num < den < 2^63.
Fixed ratio(uint64_t num, uint64_t den, int n) {
    Fixed r(n);
    uint64_t rem = num;
    for (int i = n - 1; i >= 0; --i) {
        r.limb[i] = div_wide(rem, 0, den, rem);
    }
    return r;
}

// A table constant in [0, 1), truncated to n limbs.
Fixed constant(const uint64_t (&c)[kConstantLimbs], int n) {
    Fixed r(n);
    for (int i = 0; i < n; ++i) r.limb[i] = c[kConstantLimbs - n + i];
    return r;
}

// a * b truncated (the product's integer part must fit in a limb).
Fixed mul(const Fixed &a, const Fixed &b) {
    const int n = a.n;
    uint64_t full[2 * kMaxLimbs + 2] = {};
    for (int i = 0; i <= n; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j <= n; ++j) {
            full[i + j] = mul_add(a.limb[i], b.limb[j], full[i + j], carry, carry);
        }
        full[i + n + 1] = carry;
    }
    Fixed r(n);
    for (int i = 0; i <= n; ++i) r.limb[i] = full[i + n];
    return r;
}

void mul_small(Fixed &a, uint64_t k) {
    uint64_t carry = 0;
    for (int i = 0; i <= a.n; ++i) {
        a.limb[i] = mul_add(a.limb[i], k, carry, 0, carry);
    }
}

// a / d truncated.
void div_small(Fixed &a, uint64_t d) {
    uint64_t rem = 0;
    for (int i = a.n; i >= 0; --i) {
        a.limb[i] = div_wide(rem, a.limb[i], d, rem);
    }
}

void add(Fixed &a, const Fixed &b) {
    uint64_t carry = 0;
    for (int i = 0; i <= a.n; ++i) {
        const uint64_t s = a.limb[i] + b.limb[i];
        const uint64_t t = s + carry;
        carry = static_cast<uint64_t>(s < a.limb[i]) + static_cast<uint64_t>(t < s);
        a.limb[i] = t;
    }
}

// a - b, for a >= b.
void sub(Fixed &a, const Fixed &b) {
    uint64_t borrow = 0;
    for (int i = 0; i <= a.n; ++i) {
        const uint64_t bi = b.limb[i] + borrow;
        borrow = (bi < borrow) || (a.limb[i] < bi);
        a.limb[i] -= bi;
    }
}

int compare(const Fixed &a, const Fixed &b) {
    for (int i = a.n; i >= 0; --i)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

// a + k*u and a - k*u; the latter fails (returns false) when it would not stay above 0.
void add_units(Fixed &a, uint64_t k) {
    Fixed b(a.n);
    b.limb[0] = k;
    add(a, b);
}
bool sub_units(Fixed &a, uint64_t k) {
    Fixed b(a.n);
    b.limb[0] = k;
    if (compare(a, b) <= 0) return false;
    sub(a, b);
    return true;
}

// a rounded to the nearest double, ties to even; NaN when a is 0 or below 2^-900.
double to_double(const Fixed &a) {
    int top = a.n;
    while (top >= 0 && a.limb[top] == 0) --top;
    if (top < 0) return __builtin_nan("");
    const int lead = 63 - __builtin_clzll(a.limb[top]);
    const int exponent = 64 * (top - a.n) + lead;  // a in [2^exponent, 2^(exponent+1))
    if (exponent < -900) return __builtin_nan("");
    // The 64 bits from the leading one down, and whether anything lies below them.
    uint64_t window = a.limb[top] << (63 - lead);
    bool sticky = false;
    if (top > 0) {
        if (lead < 63) window |= a.limb[top - 1] >> (lead + 1);
        sticky = (a.limb[top - 1] << (63 - lead)) != 0;  // the bits below the window
        for (int i = top - 2; i >= 0 && !sticky; --i) sticky = a.limb[i] != 0;
    }
    uint64_t mant = window >> 11;
    const bool round_bit = (window >> 10) & 1;
    sticky = sticky || (window & 0x3ff) != 0;
    if (round_bit && (sticky || (mant & 1))) ++mant;  // 2^53 after a carry is still exact
    const double scale = double_of(static_cast<uint64_t>(1023 + exponent - 52) << 52);
    return static_cast<double>(mant) * scale;
}

// atanh(num / den) for num / den < 1/3, with its error bound in units of u.
// Each power z^(2k+1) carries an error below 1.3 u (the square's error is at
// most (2z + 1) u and is damped by z^2 < 1/9 at every step), each term below
// 2.3 u after its division, and the terms dropped once the power is 0 sum to
// less than u: in all at most 3 K + 2 units for K terms.
uint64_t atanh_ratio(uint64_t num, uint64_t den, Fixed &sum) {
    Fixed power = ratio(num, den, sum.n);
    const Fixed z2 = mul(power, power);
    sum = power;
    uint64_t terms = 1;
    for (uint64_t k = 1;; ++k, ++terms) {
        power = mul(power, z2);
        if (power.is_zero()) break;
        Fixed term = power;
        div_small(term, 2 * k + 1);
        add(sum, term);
    }
    return 3 * terms + 2;
}

// The correctly rounded log10 x at n limbs, or NaN if n limbs do not decide it.
double log10_at(const Reduced &red, int n) {
    // y - 1 and y + 1 in units of 2^-(52 + shift).
    const uint64_t one = uint64_t{1} << (52 + kLogTable[red.index].shift);
    const bool z_negative = red.mantissa < one;
    const uint64_t num = z_negative ? one - red.mantissa : red.mantissa - one;
    const uint64_t den = red.mantissa + one;

    Fixed log_y(n);  // |2 atanh(z)|
    const uint64_t err_y = 2 * atanh_ratio(num, den, log_y);
    mul_small(log_y, 2);

    const bool e_negative = red.exponent < 0;
    const uint64_t e_abs = static_cast<uint64_t>(e_negative ? -red.exponent : red.exponent);
    Fixed log_x = constant(kLn2Fixed, n);  // |E ln 2|
    mul_small(log_x, e_abs);
    const uint64_t err_x = e_abs + err_y;

    // log x = +-|E ln 2| +- |log y|, kept as magnitude and sign.
    bool negative = e_negative;
    if (e_abs == 0) {
        log_x = log_y;
        negative = z_negative;
    } else if (e_negative == z_negative) {
        add(log_x, log_y);
    } else if (compare(log_x, log_y) >= 0) {
        sub(log_x, log_y);
    } else {
        Fixed t = log_y;
        sub(t, log_x);
        log_x = t;
        negative = z_negative;
    }

    // The constant's truncation adds |log x| u, the product's own truncation u.
    Fixed q = mul(log_x, constant(kInvLn10Fixed, n));
    const uint64_t err_q = err_x + (log_x.limb[n] + 1) + 1;

    Fixed lo = q, hi = q;
    if (!sub_units(lo, err_q)) return __builtin_nan("");
    add_units(hi, err_q);
    const double d = to_double(lo);
    if (!(d == to_double(hi))) return __builtin_nan("");
    return negative ? -d : d;
}

}  // namespace

double log10_slow(double x, int first_limbs) {
    const Reduced red = reduce(x);
    for (int n = first_limbs; n <= kMaxLimbs; n *= 2) {
        const double y = log10_at(red, n);
        if (y == y) return y;
    }
    // Not reached for any double: 2048 bits decide every rounding by a wide margin.
    return __builtin_nan("");
}

}  // namespace alg::math::detail
