// The two-limb arithmetic of log10's multi-precision path: the portable forms
// (the only ones on 32-bit targets) against a schoolbook reference in 16-bit
// digits, and against the compiler's 128-bit type where it has one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "math/random_bits.h"
#include "math/two_limb.h"

namespace {

using alg::math::detail::div_portable;
using alg::math::detail::mul_add_portable;

// Tests a 64-bit multiply-add and a 128-by-64-bit division whose wide values are held as a high
// and a low limb. The product test compares mul_add_portable directly with reference_mul_add,
// which needs only 32-bit steps. The division test multiplies back with the same reference, so
// both tests rest on it. Where the compiler has a 128-bit type, the native forms must also match
// the portable ones.
struct U128 {
    uint64_t hi, lo;
    bool operator==(const U128 &o) const { return hi == o.hi && lo == o.lo; }
};

// a * b + c + d digit by digit in base 2^16: eight digits a row, carries by hand.
U128 reference_mul_add(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    uint32_t digits[9] = {};
    for (int i = 0; i < 4; ++i) {
        uint32_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            // The largest case is 0xffff * 0xffff + 0xffff + 0xffff = 0xffffffff, so the sum just
            // fits in 32 bits. The casts keep the product unsigned.
            const uint32_t t = static_cast<uint32_t>((a >> (16 * i)) & 0xffff) *
                                   static_cast<uint32_t>((b >> (16 * j)) & 0xffff) +
                               digits[i + j] + carry;  // below 2^32
            digits[i + j] = t & 0xffff;
            carry = t >> 16;
        }
        // Earlier rows have not reached this digit, so it is still zero and becomes the carry, at
        // most 0xffff. The next row relies on that bound.
        digits[i + 4] += carry;
    }
    // Nothing carries out of the top digit: even with all four operands at 2^64 - 1, a * b + c + d
    // is exactly 2^128 - 1. The loop still runs over all eight digits because a carry from the low
    // four can ripple upwards.
    for (const uint64_t addend : {c, d}) {
        uint32_t carry = 0;
        for (int i = 0; i < 8; ++i) {
            const uint32_t t = digits[i] +
                               (i < 4 ? static_cast<uint32_t>((addend >> (16 * i)) & 0xffff) : 0) +
                               carry;
            digits[i] = t & 0xffff;
            carry = t >> 16;
        }
    }
    U128 r{0, 0};
    for (int i = 0; i < 4; ++i) r.lo |= static_cast<uint64_t>(digits[i]) << (16 * i);
    for (int i = 0; i < 4; ++i) r.hi |= static_cast<uint64_t>(digits[i + 4]) << (16 * i);
    return r;
}

// Limb values at the digit boundaries, then random ones of every length.
std::vector<uint64_t> operands() {
    std::vector<uint64_t> v = {0,
                               1,
                               2,
                               3,
                               0xffff,
                               0x10000,
                               0xffffffffu,
                               0x100000000u,
                               0x100000001u,
                               0x7fffffffffffffffu,
                               0x8000000000000000u,
                               0xfffffffeffffffffu,
                               0xffffffff00000000u,
                               0xffffffffffffffffu};
    Random random(24);
    // The shift of 0 to 63 varies the bit length, where unshifted values would nearly all be close
    // to 64 bits long.
    for (int i = 0; i < 400; ++i) v.push_back(random.next() >> (random.next() % 64));
    return v;
}

TEST(Wide, ProductPlusTwoLimbsEqualsTheSchoolbookForm) {
    const std::vector<uint64_t> v = operands();
    for (size_t i = 0; i < v.size(); ++i) {
        // The stride of 7 limits the work to 60 values of b for each of the 414 values of a. The
        // addend c changes with both indexes, d only with i.
        for (size_t j = 0; j < v.size(); j += 7) {
            const uint64_t a = v[i], b = v[j], c = v[(i + j) % v.size()],
                           d = v[(i * 3 + 1) % v.size()];
            U128 got{0, 0};
            got.lo = mul_add_portable(a, b, c, d, got.hi);
            ASSERT_TRUE(got == reference_mul_add(a, b, c, d))
                << a << " * " << b << " + " << c << " + " << d;
#if defined(__SIZEOF_INT128__)
            U128 native{0, 0};
            native.lo = alg::math::detail::mul_add_native(a, b, c, d, native.hi);
            ASSERT_TRUE(native == got);
#endif
        }
    }
}

TEST(Wide, QuotientAndRemainderRebuildTheDividend) {
    const std::vector<uint64_t> v = operands();
    for (size_t i = 0; i < v.size(); ++i) {
        const uint64_t d = v[i];
        if (d == 0) continue;
        for (size_t j = 0; j < v.size(); j += 3) {
            // Reducing hi below d keeps the quotient within one limb. With d = 3 and hi = 4, hi
            // becomes 1; for lo = 0 the quotient is then 0x5555555555555555 and the remainder 1.
            const uint64_t hi = v[j] % d, lo = v[(i + j) % v.size()];  // hi < d
            uint64_t rem = 0;
            const uint64_t q = div_portable(hi, lo, d, rem);
            ASSERT_LT(rem, d);
            // Together with rem < d, q * d + rem == hi:lo admits only one quotient and remainder,
            // so no reference division is needed.
            ASSERT_TRUE(reference_mul_add(q, d, rem, 0) == (U128{hi, lo}))
                << hi << ":" << lo << " / " << d;
#if defined(__SIZEOF_INT128__)
            uint64_t native_rem = 0;
            ASSERT_EQ(alg::math::detail::div_native(hi, lo, d, native_rem), q);
            ASSERT_EQ(native_rem, rem);
#endif
        }
    }
}

}  // namespace
