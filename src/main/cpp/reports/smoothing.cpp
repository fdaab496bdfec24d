// Strong smoothing (outlier clean-up, low-pass, lag compensation), the light
// five-point average, the recursive filter and the quantization to 0..100.
#include <cstring>

#include "alg_algorithm.h"

namespace {

// Second-order low-pass, cut-off at 0.02 of the Nyquist frequency, unit gain at 0 Hz.
constexpr int kLowPassOrder = 2;
constexpr double kLowPassB[3] = {0.000944691843840162, 0.00188938368768032, 0.000944691843840162};
constexpr double kLowPassA[3] = {1, -1.91119706742607, 0.914975834801433};
// Samples the output is advanced by to undo the filter's lag.
constexpr int kDelay = 25;
// The advance and the tail fill reach back kDelay + 2 samples from the end.
constexpr int kMinAdvanced = kDelay + 2;

}  // namespace

extern "C" {

void smooth_array(double *array, int length, double *output) noexcept {
    if (length <= 0) return;
    outlier_pro(array, length);
    filter(kLowPassOrder, kLowPassA, kLowPassB, length - 1, array, output);
    if (length < kMinAdvanced) return;
    for (int i = 0; i <= length - kDelay - 1; ++i) output[i] = output[i + kDelay];
    // The tail repeats the filtered value of sample length-2 (now at length-27).
    const double tail = output[length - kMinAdvanced];
    for (int i = length - kDelay; i < length; ++i) output[i] = tail;
}

void filter(int ord, const double *a, const double *b, int np, const double *x,
            double *y) noexcept {
    if (np < 0 || ord < 0) return;
    y[0] = b[0] * x[0];
    // Up to i = ord the terms before the first sample count as zero; stop at
    // np when the curve is shorter than the filter.
    for (int i = 1; i <= np; ++i) {
        const int n = i < ord ? i : ord;
        double acc = 0.0;
        for (int j = 0; j <= n; ++j) acc += b[j] * x[i - j];
        for (int j = 0; j < n; ++j) acc -= a[j + 1] * y[i - 1 - j];
        y[i] = acc;
    }
}

void smooth_pro(double *indata, int len, double *output) noexcept {
    if (len <= 0) return;
    index_smooth(indata, len);
    std::memmove(output, indata, sizeof(double) * static_cast<size_t>(len));
}

void quantization_algorithm(const double *array, int length, double baseHigh, double baseLow,
                            double *output) noexcept {
    const double a = 20 / (baseHigh - baseLow);
    const double b = 60 - a * baseHigh;
    for (int i = 0; i < length; ++i) {
        double v = b + a * array[i];
        if (v > 100)
            v = 100;
        else if (v < 0)
            v = 0;
        output[i] = v;
    }
}

}  // extern "C"
