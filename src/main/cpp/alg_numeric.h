// Numeric conversions shared by every family of the library.
#ifndef ALG_NUMERIC_H
#define ALG_NUMERIC_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace alg {

// Convert to int: truncate toward zero, saturate at the 32-bit limits, NaN gives 0.
inline int to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// Round to the nearest integer value, halves away from zero.
inline double round_half_away(double v) { return std::round(v); }

// The IEEE-754 bit pattern of a double, and the double of a bit pattern.
inline uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double double_of(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Round halves away from zero, then convert as to_int does.
inline int round_to_int(double v) { return to_int(round_half_away(v)); }

}  // namespace alg

#endif
