// Signals, state resets and a literal one-piece filter for the real-time tests.
#ifndef ALG_TEST_REALTIME_FIXTURES_H
#define ALG_TEST_REALTIME_FIXTURES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "alg_algorithm.h"
#include "slots/slots_internal.h"

namespace rt_test {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 250.0;

// n samples of amp * sin(2 pi f t) at 250 samples per second.
inline std::vector<double> sine(int n, double f, double amp, double phase = 0.0) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amp * std::sin(2 * kPi * f * i / kFs + phase);
    return x;
}

// Deterministic EEG-like signal: uniform noise of +-amp_noise plus a 10 Hz
// alpha rhythm and a little theta, different for every seed.
inline std::vector<double> eeg_like(int n, uint32_t seed, double amp_noise = 15.0) {
    std::vector<double> x(static_cast<size_t>(n));
    uint32_t s = seed * 2654435761u + 1u;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double u = (s >> 8) / 16777216.0 * 2.0 - 1.0;
        const double t = i / kFs;
        x[static_cast<size_t>(i)] = amp_noise * u + 20.0 * std::sin(2 * kPi * 10.0 * t + seed) +
                                    8.0 * std::sin(2 * kPi * 6.0 * t + 0.5 * seed);
    }
    return x;
}

// Block b (0-based) of two channel streams as the 58 values of one call.
inline std::vector<double> block_of(const std::vector<double> &ch0, const std::vector<double> &ch1,
                                    int b) {
    std::vector<double> v(2 * ALG_BLOCK);
    for (int i = 0; i < ALG_BLOCK; ++i) {
        v[static_cast<size_t>(i)] = ch0[static_cast<size_t>(b * ALG_BLOCK + i)];
        v[static_cast<size_t>(ALG_BLOCK + i)] = ch1[static_cast<size_t>(b * ALG_BLOCK + i)];
    }
    return v;
}

// The library as at load (its one reset), then the start values of init.
inline void reset_library_and_init() {
    alg_reset();
    initAll();
}

// The cascade over a whole signal from rest, written out per section with
// whole-signal arrays (no block state): the oracle of block-wise filtering.
inline std::vector<double> filter_literal(const double (*sos)[6], int sections,
                                          const std::vector<double> &x) {
    std::vector<double> in = x;
    for (int s = 0; s < sections; ++s) {
        const double b0 = sos[s][0], b1 = sos[s][1], b2 = sos[s][2], a1 = sos[s][4], a2 = sos[s][5];
        std::vector<double> out(in.size());
        for (size_t n = 0; n < in.size(); ++n) {
            const double x1 = n >= 1 ? in[n - 1] : 0.0, x2 = n >= 2 ? in[n - 2] : 0.0;
            const double y1 = n >= 1 ? out[n - 1] : 0.0, y2 = n >= 2 ? out[n - 2] : 0.0;
            out[n] = (b0 * in[n] + b1 * x1) + b2 * x2 - (a1 * y1 + a2 * y2);
        }
        in = out;
    }
    return in;
}

inline std::vector<double> filter1_literal(const std::vector<double> &x) {
    return filter_literal(filt1_sos, 8, x);
}
inline std::vector<double> filter2_literal(const std::vector<double> &x) {
    return filter_literal(&filt2_sos, 1, x);
}

// Bitwise equality that also holds for NaN.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace rt_test

#endif
