// Mean and sample standard deviation, shared by the real-time correlation,
// the reports and the sleep detector.

#include "alg_algorithm.h"
#include "math/cr_math.h"

extern "C" void cal_std(const double *data, int len, double *result) noexcept {
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += data[i];
    const double mean = sum / len;
    double var = 0.0;
    for (int i = 0; i < len; ++i) var += (data[i] - mean) * (data[i] - mean);
    var = var / (len - 1);
    result[0] = mean;
    // var to the power 0.5, correctly rounded (the IEEE square root, with pow's
    // special cases), in place of the platform's pow: that one misses the
    // correctly rounded value about once in a thousand calls, differently on
    // each maths library, and the deviation must be the same everywhere.
    result[1] = alg::math::pow_half(var);
}
