// Median, outlier clean-up, descending sort, mean and sample deviation.
#include <cmath>
#include <cstdlib>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "dsp/sort.h"
#include "reports/robust_stats.h"

namespace {

// 1 / the 0.75 quantile of the standard normal distribution.
constexpr double kMadToSigma = 1.482602;
// Median absolute deviations below this mark a flat curve: nothing is replaced.
constexpr double kFlatMad = 0.0001;

}  // namespace

bool alg::clean_outliers(double *indata, int len, double *med_out) {
    double *work = len > 0 ? alloc_array<double>(len) : nullptr;
    const double med = work ? median_in(indata, len, work) : std::nan("");
    *med_out = med;
    if (!work) return len <= 0;
    for (int i = 0; i < len; ++i) work[i] = std::fabs(indata[i] - med);
    // The deviations' median, once (the threshold uses the same value again).
    const double mad = median_in(work, len, work);
    std::free(work);
    if (mad < kFlatMad) return true;
    const double c = mad * kMadToSigma * 3;
    for (int i = 0; i < len; ++i)
        if (std::fabs(indata[i] - med) > c) indata[i] = med;
    return true;
}

extern "C" {

double median(const double *indata, int len) noexcept { return alg::median_of(indata, len); }

double outlier_pro(double *indata, int len) noexcept {
    double med;
    alg::clean_outliers(indata, len, &med);
    return med;
}

void rader_sort(double *indata, int len) noexcept { alg::sort_desc(indata, len); }

double cal_mean(const double *indata, int len) noexcept {
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += indata[i];
    return sum / len;
}

double rader_cal_std(const double *data, int len) noexcept {
    double result[2];
    cal_std(data, len, result);
    return result[1];
}

}  // extern "C"
