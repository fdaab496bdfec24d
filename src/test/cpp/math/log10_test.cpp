// log10 against MPFR's correctly rounded mpfr_log10: special values, exact
// powers of ten, fixed sets of inputs where rounding is delicate, a sweep of
// ALG_MATH_TEST_INPUTS inputs (default ten million; scripts/reliability.sh log10
// runs a billion) over every binade, and the fast and multi-precision paths on
// their own, with counts scaled from the same figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "math/cr_math.h"
#include "math/log10_internal.h"
#include "math/mpfr_reference.h"

namespace {

#include "math/log10_hard_cases.inc"

constexpr int kBinades = 2098;  // 52 subnormal ones, then 2046 normal ones
constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;

// A random double in binade b: [2^(b-1074), 2^(b-1073)).
double random_in_binade(int b, Random &rng) {
    if (b < 52) return double_of((uint64_t{1} << b) | (rng.next() & ((uint64_t{1} << b) - 1)));
    return double_of((static_cast<uint64_t>(b - 51) << 52) | (rng.next() & kFraction));
}

bool is_exact_power_of_ten(double x) {
    double p = 1.0;
    for (int k = 0; k <= 22; ++k, p *= 10)
        if (x == p) return true;
    return false;
}

double next_up(double x) { return double_of(bits_of(x) + 1); }
double next_down(double x) { return double_of(bits_of(x) - 1); }

// Runs check(i) for i in [0, n) on ALG_MATH_TEST_THREADS threads (default: up to
// 8); returns the number of failures and keeps the first 10 messages.
template <class Check>
uint64_t run_parallel(uint64_t n, Check check, std::vector<std::string> *first_failures) {
    const unsigned threads = static_cast<unsigned>(
        std::max<uint64_t>(1, count_from_env("ALG_MATH_TEST_THREADS",
                                             std::min(8u, std::thread::hardware_concurrency()))));
    std::atomic<uint64_t> failures{0};
    std::mutex lock;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (uint64_t i = t; i < n; i += threads) {
                std::string message;
                if (check(i, &message)) continue;
                if (failures++ < 10) {
                    std::lock_guard<std::mutex> guard(lock);
                    first_failures->push_back(message);
                }
            }
            mpfr_free_cache();
        });
    }
    for (std::thread &t : pool) t.join();
    return failures;
}

std::string hex(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

// Whether log10(x) has MPFR's bits.
bool agrees_with_mpfr(double x, std::string *message) {
    const double want = mpfr_log10_rounded(x), got = alg::math::log10(x);
    if (bits_of(want) == bits_of(got)) return true;
    *message = "log10(" + hex(x) + ") = " + hex(got) + ", MPFR " + hex(want);
    return false;
}

void expect_all_agree(const std::vector<double> &xs) {
    std::vector<std::string> failures;
    const uint64_t n = run_parallel(
        xs.size(), [&](uint64_t i, std::string *m) { return agrees_with_mpfr(xs[i], m); },
        &failures);
    EXPECT_EQ(n, 0u) << "of " << xs.size() << "; first: " << (failures.empty() ? "" : failures[0]);
}

TEST(Log10, SpecialValuesAsCDefinesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {nan, -nan, -1.0, -inf, -0x1p-1074, -1e300})
        EXPECT_TRUE(std::isnan(alg::math::log10(x))) << x;
    EXPECT_EQ(alg::math::log10(0.0), -inf);
    EXPECT_EQ(alg::math::log10(-0.0), -inf);
    EXPECT_EQ(alg::math::log10(inf), inf);
}

TEST(Log10, ExactPowersOfTenGiveTheirExponent) {
    double p = 1.0;  // 10^k is exact in a double for k <= 22, and so is each product here
    for (int k = 0; k <= 22; ++k, p *= 10) {
        EXPECT_EQ(bits_of(alg::math::log10(p)), bits_of(static_cast<double>(k))) << k;
        EXPECT_EQ(bits_of(alg::math::detail::log10_fast(p).hi), bits_of(static_cast<double>(k)))
            << "the fast path is exact at 10^" << k << " too";
    }
}

// Powers of ten and of two with their neighbours, the doubles next to 1, and
// inputs found to lie extremely close to a midpoint.
TEST(Log10, DelicateInputsAgreeWithMpfr) {
    std::vector<double> xs;
    Mpfr ten(53), p(53);
    mpfr_set_ui(ten.get(), 10, MPFR_RNDN);
    for (int k = -323; k <= 308; ++k) {
        mpfr_pow_si(p.get(), ten.get(), k, MPFR_RNDN);  // the double nearest 10^k
        double x = mpfr_get_d(p.get(), MPFR_RNDN), up = x, down = x;
        xs.push_back(x);
        for (int j = 0; j < 3; ++j) {
            xs.push_back(up = next_up(up));
            if (down > 0x1p-1074) xs.push_back(down = next_down(down));
        }
    }
    for (int e = -1074; e <= 1023; ++e) {
        const double x = e >= -1022 ? double_of(static_cast<uint64_t>(e + 1023) << 52)
                                    : double_of(uint64_t{1} << (e + 1074));
        xs.push_back(x);
        xs.push_back(next_up(x));
        if (e > -1074) xs.push_back(next_down(x));
    }
    for (int i = 1; i <= 4096; ++i) {
        xs.push_back(1.0 + i * 0x1p-52);
        xs.push_back(1.0 - i * 0x1p-53);
    }
    xs.push_back(std::numeric_limits<double>::max());
    xs.insert(xs.end(), std::begin(kLog10HardCases), std::end(kLog10HardCases));
    expect_all_agree(xs);
}

TEST(Log10, HardCasesLieWithin2ToMinus23UlpOfAMidpoint) {
    // The cases are only worth keeping while they are hard: check it independently.
    for (double x : kLog10HardCases) {
        Mpfr a(53), y(300), t(300);
        mpfr_set_d(a.get(), x, MPFR_RNDN);
        mpfr_log10(y.get(), a.get(), MPFR_RNDN);
        mpfr_abs(y.get(), y.get(), MPFR_RNDN);
        mpfr_mul_2si(t.get(), y.get(), 53 - mpfr_get_exp(y.get()), MPFR_RNDN);  // in ulps
        mpfr_frac(t.get(), t.get(), MPFR_RNDN);
        mpfr_sub_d(t.get(), t.get(), 0.5, MPFR_RNDN);
        EXPECT_LT(std::fabs(mpfr_get_d(t.get(), MPFR_RNDN)), 0x1p-23) << hex(x);
    }
}

// Half the inputs spread over every binade from the smallest subnormal to the
// largest double, half over [2^-20, 2^31), where the library's powers and ratios lie.
double sweep_input(uint64_t i) {
    Random rng(i * 0x2545f4914f6cdd1du + 1);
    if (i % 2 == 0) return random_in_binade(static_cast<int>((i / 2) % kBinades), rng);
    return random_in_binade(static_cast<int>(1074 - 20 + rng.next() % 51), rng);
}

TEST(Log10, SweepOfEveryBinadeAgreesWithMpfr) {
    const uint64_t n = inputs_in_ci();
    std::vector<std::string> failures;
    const uint64_t bad = run_parallel(
        n, [](uint64_t i, std::string *m) { return agrees_with_mpfr(sweep_input(i), m); },
        &failures);
    EXPECT_EQ(bad, 0u) << "of " << n << " inputs";
    for (const std::string &f : failures) ADD_FAILURE() << f;
}

// The fast path stays within its stated bound; the bound is what makes
// returning its result safe, so it is checked against the exact value.
TEST(Log10, FastPathStaysWithinItsErrorBound) {
    const uint64_t n = std::max<uint64_t>(inputs_in_ci() / 50, 100);
    std::atomic<uint64_t> worst_bits{0};  // max relative error, as the bits of a positive double
    std::vector<std::string> failures;
    const uint64_t bad = run_parallel(
        n,
        [&](uint64_t i, std::string *m) {
            Random rng(i + 77);
            double x = sweep_input(i);
            if (i % 3 == 1) {  // within 2^-6 of 1, where log x is small and the table
                               // entries next to 1 are used
                const double d = double_of((uint64_t{1017} << 52) | (rng.next() & kFraction));
                x = (i % 2 == 0) ? 1.0 + d : 1.0 - 0.5 * d;
            }
            if (x == 1.0) return true;
            const alg::math::detail::DoubleDouble y = alg::math::detail::log10_fast(x);
            Mpfr a(53), exact(320), sum(320);
            mpfr_set_d(a.get(), x, MPFR_RNDN);
            mpfr_log10(exact.get(), a.get(), MPFR_RNDN);
            mpfr_set_d(sum.get(), y.hi, MPFR_RNDN);
            mpfr_add_d(sum.get(), sum.get(), y.lo, MPFR_RNDN);
            mpfr_sub(sum.get(), sum.get(), exact.get(), MPFR_RNDN);
            mpfr_div_d(sum.get(), sum.get(), y.hi, MPFR_RNDN);
            const double relative = std::fabs(mpfr_get_d(sum.get(), MPFR_RNDU));
            uint64_t seen = worst_bits.load();
            while (bits_of(relative) > seen &&
                   !worst_bits.compare_exchange_weak(seen, bits_of(relative))) {
            }
            if (relative <= alg::math::detail::kFastRelativeError) return true;
            *m = "log10_fast(" + hex(x) + ") relative error " + hex(relative);
            return false;
        },
        &failures);
    EXPECT_EQ(bad, 0u) << (failures.empty() ? "" : failures[0]);
    std::printf("fast path: largest relative error 2^%.2f over %llu inputs\n",
                std::log2(double_of(worst_bits.load())), static_cast<unsigned long long>(n));
}

// The multi-precision path alone, starting at each precision (one limb is too
// short for most inputs, so it also exercises the doubling).
TEST(Log10, MultiPrecisionPathAgreesWithMpfrAtEveryPrecision) {
    const uint64_t scale = inputs_in_ci();
    for (int limbs : {1, 2, 4, 8, 16, 32}) {
        const uint64_t n =
            std::max<uint64_t>(scale / 250 / static_cast<uint64_t>(limbs * limbs), 20);
        std::vector<std::string> failures;
        const uint64_t bad = run_parallel(
            n,
            [&](uint64_t i, std::string *m) {
                double x =
                    i < std::size(kLog10HardCases) ? kLog10HardCases[i] : sweep_input(i * 7919);
                if (i % 5 == 4) x = 1.0 + (static_cast<double>(i) - 2000.0) * 0x1p-52;
                if (is_exact_power_of_ten(x)) return true;  // answered before either path
                const double want = mpfr_log10_rounded(x);
                const double got = alg::math::detail::log10_slow(x, limbs);
                if (bits_of(want) == bits_of(got)) return true;
                *m = "log10_slow(" + hex(x) + ", " + std::to_string(limbs) + ") = " + hex(got) +
                     ", MPFR " + hex(want);
                return false;
            },
            &failures);
        EXPECT_EQ(bad, 0u) << limbs << " limbs: " << (failures.empty() ? "" : failures[0]);
    }
}

}  // namespace
