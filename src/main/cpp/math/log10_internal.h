// The parts of log10 that its tests reach separately: the argument reduction,
// the double-double fast path with its error bound, and the multi-precision path.
#ifndef ALG_MATH_LOG10_INTERNAL_H
#define ALG_MATH_LOG10_INTERNAL_H

#include <cstdint>

#include "alg_numeric.h"

namespace alg::math::detail {

using alg::bits_of;
using alg::double_of;

struct LogTableEntry {
    double recip;               // about 1 / c_i, 20 significant bits
    int shift;                  // 1 where c_i > sqrt(2): log x = (e + 1) ln 2 + log(m / 2)
    double log10_hi, log10_lo;  // -log10(recip * 2^shift)
};
#include "math/log10_tables.inc"

constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;
constexpr int kTableBits = 8;

// x = 2^exponent * y, y = m * 2^-shift in [0.708, 1.417), for finite x > 0.
struct Reduced {
    int exponent;       // e + shift
    int index;          // the table entry: m is within 2^-9 of 1 + index / 256
    uint64_t mantissa;  // m * 2^52, an integer in [2^52, 2^53)
    double m;           // in [1, 2)
};

inline Reduced reduce(double x) {
    uint64_t b = bits_of(x);
    int e = static_cast<int>(b >> 52);
    if (e == 0) {  // subnormal: scaling by 2^54 is exact
        b = bits_of(x * 0x1p54);
        e = static_cast<int>(b >> 52) - 54;
    }
    const uint64_t fraction = b & kFractionMask;
    const int index =
        static_cast<int>((fraction + (uint64_t{1} << (51 - kTableBits))) >> (52 - kTableBits));
    return {e - 1023 + kLogTable[index].shift, index, fraction | (uint64_t{1} << 52),
            double_of((uint64_t{1023} << 52) | fraction)};
}

struct DoubleDouble {
    double hi, lo;
};

// The fast path's bound: |hi + lo - log10 x| <= kFastRelativeError * |hi|.
constexpr double kFastRelativeError = 0x1p-68;

// log10 x as a double-double for finite x > 0, x != 1 (the fast path).
DoubleDouble log10_fast(double x);

// log10 x by the multi-precision path, starting with first_limbs 64-bit limbs
// of fraction (1, 2, 4, ... up to 32) and doubling them until the rounding is
// decided; for finite x > 0 that is not a power of ten.
double log10_slow(double x, int first_limbs);

}  // namespace alg::math::detail

#endif
