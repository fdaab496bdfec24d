// Small statistics of the pipeline: mean and deviation (also used by the ratio
// analysis), the correlation and the mean RMS of a two-channel window.
#include <cmath>

#include "alg_algorithm.h"
#include "math/cr_math.h"

extern "C" void cal_std(const double *data, int len, double *result) {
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

extern "C" double cal_corr(const double (*data_corr)[512]) {
    double r0[2], r1[2];
    cal_std(data_corr[0], ALG_WINDOW, r0);
    cal_std(data_corr[1], ALG_WINDOW, r1);
    const double ave1 = r0[0], std1 = r0[1], ave2 = r1[0], std2 = r1[1];
    double sum = 0.0;
    for (int i = 0; i < ALG_WINDOW; ++i)
        sum += ((data_corr[0][i] - ave1) / std1) * ((data_corr[1][i] - ave2) / std2);
    return sum / (ALG_WINDOW - 1);
}

extern "C" double cal_rms(const double (*data_corr)[512]) {
    double s[2] = {0.0, 0.0};
    for (int c = 0; c < ALG_CHANNELS; ++c)
        for (int i = 0; i < ALG_WINDOW; ++i) s[c] += data_corr[c][i] * data_corr[c][i];
    return (std::sqrt(s[0] / ALG_WINDOW) + std::sqrt(s[1] / ALG_WINDOW)) / 2;
}
