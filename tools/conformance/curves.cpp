/*
 * Builds the input curves for the report cases, reproducibly from a kind, a length and a seed.
 * Callers ask curve_wanted whether a pairing is used, take its label for the case, and fill it
 * with make_curve, which lays noise over a wave and then plants outliers and special values.
 */
#include "curves.h"

#include <limits>

namespace conformance {

const char *curve_name(Curve kind) {
    switch (kind) {
        case Curve::kRatio:
            return "ratio";
        case Curve::kScore:
            return "score";
        case Curve::kSpecial:
            return "special";
        default:
            return "bits";
    }
}

bool curve_wanted(Curve kind, int n) {
    if (kind == Curve::kBits) return n <= 300;
    return kind != Curve::kScore || n <= 2000;
}

std::string curve_label(Curve kind, int n) {
    return std::string(curve_name(kind)) + ".n" + std::to_string(n);
}

std::vector<double> make_curve(Curve kind, int n, uint64_t seed) {
    // The kind is not part of the seed, so ratio and score curves of equal seed and length share
    // their noise and differ only in scale.
    Gen gen(seed * 7919 + static_cast<uint64_t>(n));
    Osc wave(1, kHz2);
    std::vector<double> x(static_cast<size_t>(n));
    const double level = kind == Curve::kScore ? 50.0 : 0.5;
    const double spread = kind == Curve::kScore ? 20.0 : 0.25;
    for (int i = 0; i < n; ++i) {
        double v = level + spread * (wave.next() + 0.375 * gen.unit());
        if (kind == Curve::kBits) v = gen.bits();
        x[static_cast<size_t>(i)] = v;
    }
    // Below three values the planted positions could coincide or, for n = 0, lie outside the
    // array.
    if (kind == Curve::kBits || n < 3) return x;
    // For n = 5 these are indexes 1 and 3, with 10.5 and -9.5 on the ratio scale.
    x[static_cast<size_t>(n / 3)] = level + 40.0 * spread;  // two outliers
    x[static_cast<size_t>(2 * n / 3)] = level - 40.0 * spread;
    if (kind != Curve::kSpecial) return x;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        double &v = x[static_cast<size_t>(i)];
        // Later marks win where several meet: at n = 27 index 9 holds an outlier until 0.0
        // replaces it. Marks start at index 5, so a special curve of length 5 equals the ratio
        // one.
        if (i % 37 == 5) v = nan;
        if (i % 41 == 7) v = -0.0;
        if (i % 43 == 9) v = 0.0;
        if (i % 97 == 11) v = 1000.0;  // the ratio analysis' missing value
        if (i % 211 == 13) v = inf;
        if (i % 223 == 17) v = -inf;
    }
    return x;
}

}  // namespace conformance
