// Two-limb arithmetic for the multi-precision path of log10: the 128-bit
// product of two 64-bit limbs plus two more, and the 64-bit quotient of a
// 128-bit number by a limb. Where the compiler has a 128-bit integer type
// (64-bit targets of GCC and Clang) it does the work; elsewhere (32-bit ARM,
// wasm32) the portable forms from 32-bit halves do. Both forms are always
// compiled so that the tests can compare them.
#ifndef ALG_MATH_TWO_LIMB_H
#define ALG_MATH_TWO_LIMB_H

#include <cstdint>

namespace alg::math::detail {

// a * b + c + d as hi:lo (it cannot overflow 128 bits).
inline uint64_t mul_add_portable(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t &hi) {
    constexpr uint64_t kLow = 0xffffffffu;
    const uint64_t a0 = a & kLow, a1 = a >> 32, b0 = b & kLow, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle column: each part below 2^32, so the sum stays below 2^34.
    const uint64_t mid = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
    uint64_t lo = (mid << 32) | (p00 & kLow);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    lo += c;
    hi += lo < c;
    lo += d;
    hi += lo < d;
    return lo;
}

// (hi:lo) / d and its remainder, for hi < d (so the quotient fits in a limb):
// long division in base 2^32 with the divisor normalised, each quotient digit
// estimated from the two leading digits and corrected at most twice.
inline uint64_t div_portable(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &rem) {
    constexpr uint64_t kBase = uint64_t{1} << 32, kLow = kBase - 1;
    const int s = __builtin_clzll(d);
    d <<= s;
    const uint64_t d1 = d >> 32, d0 = d & kLow;
    const uint64_t u32 = s == 0 ? hi : (hi << s) | (lo >> (64 - s));
    const uint64_t u10 = lo << s;
    const uint64_t u1 = u10 >> 32, u0 = u10 & kLow;

    uint64_t q1 = u32 / d1, r = u32 - q1 * d1;
    while (q1 >= kBase || q1 * d0 > ((r << 32) | u1)) {
        --q1;
        r += d1;
        if (r >= kBase) break;
    }
    const uint64_t u21 = (u32 << 32) + u1 - q1 * d;  // below d: wraps to the true value
    uint64_t q0 = u21 / d1;
    r = u21 - q0 * d1;
    while (q0 >= kBase || q0 * d0 > ((r << 32) | u0)) {
        --q0;
        r += d1;
        if (r >= kBase) break;
    }
    rem = ((u21 << 32) + u0 - q0 * d) >> s;
    return (q1 << 32) | q0;
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 u128;  // a GCC and Clang extension

inline uint64_t mul_add_native(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t &hi) {
    const u128 t = static_cast<u128>(a) * b + c + d;
    hi = static_cast<uint64_t>(t >> 64);
    return static_cast<uint64_t>(t);
}

inline uint64_t div_native(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &rem) {
    const u128 n = (static_cast<u128>(hi) << 64) | lo;
    rem = static_cast<uint64_t>(n % d);
    return static_cast<uint64_t>(n / d);
}
#endif

inline uint64_t mul_add(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t &hi) {
#if defined(__SIZEOF_INT128__)
    return mul_add_native(a, b, c, d, hi);
#else
    return mul_add_portable(a, b, c, d, hi);
#endif
}

inline uint64_t div_wide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &rem) {
#if defined(__SIZEOF_INT128__)
    return div_native(hi, lo, d, rem);
#else
    return div_portable(hi, lo, d, rem);
#endif
}

}  // namespace alg::math::detail

#endif
