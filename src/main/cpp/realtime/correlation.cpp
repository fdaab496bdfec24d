// Small statistics of the pipeline: the correlation and the mean RMS of a
// two-channel window.
#include <cmath>

#include "alg_algorithm.h"
#include "dsp/cal_std.h"
#include "realtime/realtime_internal.h"

// Computes the Pearson correlation of two channels and, separately, the average of their RMS
// values. This overload gets the means and deviations from cal_std_pair; the pipeline calls the
// other one with those it already has from WindowPass.
double alg::window_corr(const double *x0, const double *x1) {
    double r0[2], r1[2];
    alg::cal_std_pair(x0, x1, ALG_WINDOW, r0, r1);
    const double mean[2] = {r0[0], r1[0]}, deviation[2] = {r0[1], r1[1]};
    return window_corr(x0, x1, mean, deviation);
}

double alg::window_corr(const double *x0, const double *x1, const double *mean,
                        const double *deviation) {
    const double ave1 = mean[0], std1 = deviation[0], ave2 = mean[1], std2 = deviation[1];
    double sum = 0.0;
    // A sample equal to its mean in a channel of zero deviation gives 0/0; brain_indices turns the
    // resulting NaN into code 11.
    for (int i = 0; i < ALG_WINDOW; ++i) sum += ((x0[i] - ave1) / std1) * ((x1[i] - ave2) / std2);
    return sum / (ALG_WINDOW - 1);
}

extern "C" double cal_corr(const double (*data_corr)[ALG_WINDOW]) noexcept {
    return alg::window_corr(data_corr[0], data_corr[1]);
}

extern "C" double cal_rms(const double (*data_corr)[ALG_WINDOW]) noexcept {
    double s[2] = {0.0, 0.0};
    for (int c = 0; c < ALG_CHANNELS; ++c)
        for (int i = 0; i < ALG_WINDOW; ++i) s[c] += data_corr[c][i] * data_corr[c][i];
    // The mean is not removed, so an offset counts: constant channels of 3 and 5 give 4.
    return (std::sqrt(s[0] / ALG_WINDOW) + std::sqrt(s[1] / ALG_WINDOW)) / 2;
}
