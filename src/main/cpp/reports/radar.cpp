// The five radar scores of a recorded curve: stability, duration, trend, best, mean.
#include <cstdlib>
#include <cstring>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "alg_numeric.h"
#include "dsp/sort.h"
#include "reports/polyfit.h"
#include "reports/robust_stats.h"

namespace {

// The baseline: 120 samples from index 59; the duration counts from sample 10.
constexpr int kBaseStart = 59;
constexpr int kBaseLen = 120;
static_assert(kBaseStart + kBaseLen == ALG_RADAR_MIN_LEN, "the baseline ends the shortest curve");
constexpr int kCountStart = 10;
// The duration level comes from the 57 samples from index 59, without their
// five largest and five smallest.
constexpr int kLevelLen = 57;
constexpr int kLevelTrim = 5;
constexpr int kLevelKept = kLevelLen - 2 * kLevelTrim;

double at_most(double v, double hi) { return v > hi ? hi : v; }
double at_least(double v, double lo) { return v < lo ? lo : v; }

int stability_score(const double *dat, int len) {
    const double std_b = rader_cal_std(dat + kBaseStart, kBaseLen);
    const double std_e = rader_cal_std(dat + kBaseStart, len - kBaseStart);
    const double rate = std_e / std_b;
    return alg::round_to_int(at_least(at_most(rate * (-80) + 156, 100), 0));
}

int duration_score(const double *dat, int len) {
    double level[kLevelLen];
    std::memcpy(level, dat + kBaseStart, sizeof level);
    alg::sort_desc(level, kLevelLen);
    // The kept values are sorted already: their median is their middle.
    const double *kept = level + kLevelTrim;
    const double base =
        (alg::middle_of_sorted(kept, kLevelKept) + cal_mean(kept, kLevelKept)) * 0.5;
    const double down_val = base - rader_cal_std(kept, kLevelKept) * 0.5;
    int count = 0;
    for (int i = kCountStart; i < len; ++i)
        if (dat[i] <= down_val) ++count;
    const double duration = static_cast<double>(count) / (len - kCountStart) * 100;
    return alg::round_to_int(at_most(2 * duration, 100));
}

// False when the abscissas 1, 2, ... or the fit cannot be allocated.
bool trend_score(const double *dat, int len, int *trend) {
    const int n = len - kBaseStart;
    double *index = alg::alloc_array<double>(n);
    if (!index) return false;
    for (int i = 0; i < n; ++i) index[i] = i + 1;
    double p[2] = {0, 0};
    const bool fitted = alg::fit_polynomial(n, index, dat + kBaseStart, 1, p);
    std::free(index);
    if (!fitted) return false;
    *trend = alg::round_to_int(at_least(at_most(p[1] * (-25925.925925) + 61.111111, 100), 30));
    return true;
}

// The line through (mean - std, 70) and (mean + std, 50) of the baseline,
// clipped to 0..100, over every sample: its largest value and its mean.
void best_and_mean(const double *dat, int len, int *best, int *mean) {
    const double mean_valu = cal_mean(dat + kBaseStart, kBaseLen);
    const double std_val = rader_cal_std(dat + kBaseStart, kBaseLen);
    const double x1 = mean_valu - std_val;
    const double x2 = std_val + mean_valu;
    const double a = 20 / (x1 - x2);
    const double b = 70 - x1 * a;
    double sum = 0.0, top = 0.0;
    for (int i = 0; i < len; ++i) {
        const double q = at_least(at_most(b + a * dat[i], 100), 0);
        sum += q;
        if (q > top) top = q;
    }
    *best = alg::round_to_int(top);
    *mean = alg::round_to_int(sum / len);
}

}  // namespace

extern "C" void rader_map(double *dat, int len, int *raders) noexcept {
    for (int i = 0; i < 5; ++i) raders[i] = 0;
    if (len < ALG_RADAR_MIN_LEN) return;
    double med;
    if (!alg::clean_outliers(dat, len, &med)) return;
    if (!trend_score(dat, len, &raders[2])) return;
    raders[0] = stability_score(dat, len);
    raders[1] = duration_score(dat, len);
    best_and_mean(dat, len, &raders[3], &raders[4]);
}
