// Report curves for the conformance cases: lengths from 0 to tens of
// thousands, smooth and noisy values, NaN, signed zeros, infinities, missing
// value marks, and raw bit patterns.
#ifndef ALG_CONFORMANCE_CURVES_H
#define ALG_CONFORMANCE_CURVES_H

#include <string>
#include <vector>

#include "suite.h"

namespace conformance {

constexpr int kCurveLengths[] = {0, 1, 2, 5, 27, 120, 179, 300, 2000, 20000};

enum class Curve { kRatio, kScore, kSpecial, kBits };
constexpr Curve kCurves[] = {Curve::kRatio, Curve::kScore, Curve::kSpecial, Curve::kBits};

const char *curve_name(Curve kind);
// n values of the kind.
std::vector<double> make_curve(Curve kind, int n, uint64_t seed);
// The bit-pattern curves only up to 300 values (longer ones are NaN almost
// everywhere and add nothing), the score curves up to 2000 (the longest
// curves are the ratio and special ones).
bool curve_wanted(Curve kind, int n);
std::string curve_label(Curve kind, int n);

}  // namespace conformance

#endif
