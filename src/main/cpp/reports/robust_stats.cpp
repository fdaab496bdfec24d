// Median, outlier clean-up, descending sort, mean and sample deviation.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "alg_algorithm.h"
#include "reports/reports_internal.h"
#include "reports/sort.h"

namespace {

// 1 / the 0.75 quantile of the standard normal distribution.
constexpr double kMadToSigma = 1.482602;
// Median absolute deviations below this mark a flat curve: nothing is replaced.
constexpr double kFlatMad = 0.0001;

}  // namespace

namespace alg {

double outlier_pro_using(double *indata, int len, SortFn sort) {
    const double med = median_using(indata, len, sort);
    if (len <= 0) return med;
    double *meddata = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(len)));
    if (!meddata) return med;
    for (int i = 0; i < len; ++i) meddata[i] = std::fabs(indata[i] - med);
    // meddata is our own copy: sort it in place and take the median of the
    // deviations once (the threshold uses the same value again).
    sort(meddata, len);
    const double mad = middle_of_sorted(meddata, len);
    std::free(meddata);
    if (mad < kFlatMad) return med;
    const double c = mad * kMadToSigma * 3;
    for (int i = 0; i < len; ++i)
        if (std::fabs(indata[i] - med) > c) indata[i] = med;
    return med;
}

}  // namespace alg

extern "C" {

double median(const double *indata, int len) noexcept { return alg::median_of(indata, len); }

double outlier_pro(double *indata, int len) noexcept {
    return alg::outlier_pro_using(indata, len, alg::sort_desc);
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
