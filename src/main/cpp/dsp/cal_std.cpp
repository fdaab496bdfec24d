// Mean and sample standard deviation, shared by the real-time correlation,
// the reports and the sleep detector.

#include <cstring>

#include "alg_algorithm.h"
#include "dsp/cal_std.h"
#include "dsp/lanes.h"
#include "math/cr_math.h"

namespace {

// Element i of the inputs as the lanes of one value.
inline void load(double &v, const double *const *x, int i) { v = x[0][i]; }
inline void load(alg::Pair &v, const double *const *x, int i) { v = alg::Pair{x[0][i], x[1][i]}; }

// cal_std of each input, the inputs side by side as lanes.
template <class T>
void mean_and_deviation(const double *const *x, int len, double (*result)[2]) {
    constexpr int lanes = alg::Lanes<T>::count;
    T sum = T{}, v;
    for (int i = 0; i < len; ++i) {
        load(v, x, i);
        sum += v;
    }
    const T mean = sum / static_cast<double>(len);
    T var = T{};
    for (int i = 0; i < len; ++i) {
        load(v, x, i);
        var += (v - mean) * (v - mean);
    }
    var = var / static_cast<double>(len - 1);
    double m[lanes], d[lanes];
    std::memcpy(m, &mean, sizeof m);
    std::memcpy(d, &var, sizeof d);
    for (int l = 0; l < lanes; ++l) {
        result[l][0] = m[l];
        // d to the power 0.5, correctly rounded (the IEEE square root, with
        // pow's special cases), in place of the platform's pow: that one misses
        // the correctly rounded value about once in a thousand calls,
        // differently on each maths library, and the deviation must be the
        // same everywhere.
        result[l][1] = alg::math::pow_half(d[l]);
    }
}

}  // namespace

void alg::cal_std_pair(const double *x0, const double *x1, int len, double *r0, double *r1) {
    const double *const x[2] = {x0, x1};
    double result[2][2];
    mean_and_deviation<Pair>(x, len, result);
    std::memcpy(r0, result[0], sizeof result[0]);
    std::memcpy(r1, result[1], sizeof result[1]);
}

extern "C" void cal_std(const double *data, int len, double *result) noexcept {
    double r[1][2];
    mean_and_deviation<double>(&data, len, r);
    result[0] = r[0][0];
    result[1] = r[0][1];
}
