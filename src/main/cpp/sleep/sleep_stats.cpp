// Small routines of the spindle features: RMS, median, percentiles, ascending
// sort, standard deviation and the transform, each served by the library's
// one implementation where it has one.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/sort.h"
#include "sleep/sleep_internal.h"

namespace {

constexpr int kPrctileValues = alg::sleep::kPsdHalf;
constexpr int kP20Index = 35;   // the 36th smallest of 180
constexpr int kP80Index = 143;  // the 144th smallest of 180

// Ascending, with NaN after every number: a strict weak order, so the sort is
// defined for any input.
bool ascending(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" {

void kfft_sleep_s(double *pr, double *pi, int n, int k, double *fr, double *fi) noexcept {
    kfft(pr, pi, n, k, fr, fi);
}

double cal_rms_s(const double *data_corr, int len) noexcept {
    if (len <= 0) return std::nan("");  // 0.0 / -len would give -0.0
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += data_corr[i] * data_corr[i];
    return std::sqrt(sum / len);
}

double median_s(const double *indata, int len) noexcept { return alg::median_of(indata, len); }

void sort_ascend_s(double *indata, int len) noexcept {
    if (len < 2) return;
    std::stable_sort(indata, indata + len, ascending);
}

double prctile_c(const double *indata, int p) noexcept {
    if (p != 20 && p != 80) return -1.0;
    double sorted[kPrctileValues];
    std::memcpy(sorted, indata, sizeof sorted);
    sort_ascend_s(sorted, kPrctileValues);
    return sorted[p == 20 ? kP20Index : kP80Index];
}

double cal_std_s(const double *data, int len) noexcept {
    double result[2];
    cal_std(data, len, result);
    return result[1];
}

}  // extern "C"
