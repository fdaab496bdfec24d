// Theta/beta ratio curve of doubles: missing values split off, baseline band
// of the first 120 values, smoothing, counts, crossings and scores.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "alg_numeric.h"

static_assert(std::is_standard_layout<struct_result>::value, "plain record");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// Offsets hold for 8-byte pointers only; with 4-byte pointers the fields from indexs on would
// move.
static_assert(offsetof(struct_result, index) == 0, "record layout");
static_assert(offsetof(struct_result, tbrhasnull) == 4, "record layout");
static_assert(offsetof(struct_result, newtbrs) == 8, "record layout");
static_assert(offsetof(struct_result, indexs) == 16, "record layout");
static_assert(offsetof(struct_result, nulllength) == 24, "record layout");
static_assert(offsetof(struct_result, sections) == 28, "record layout");
static_assert(offsetof(struct_result, max) == 48, "record layout");
static_assert(offsetof(struct_result, min) == 56, "record layout");
static_assert(offsetof(struct_result, birds) == 64, "record layout");
static_assert(offsetof(struct_result, bn) == 72, "record layout");
static_assert(offsetof(struct_result, didis) == 80, "record layout");
static_assert(offsetof(struct_result, dn) == 88, "record layout");
static_assert(offsetof(struct_result, baseHigh) == 96, "record layout");
static_assert(offsetof(struct_result, baseLow) == 104, "record layout");
static_assert(sizeof(struct_result) == 112, "record layout");
#endif

extern "C" {
// Overwritten by each calculate_tbr call without freeing the earlier arrays; the copy returned to
// the caller holds the same pointers.
struct_result result;
}

namespace {

constexpr int kBaseline = ALG_TBR_BASELINE;  // values at the start of the curve that form the band
constexpr double kMissing = ALG_TBR_MISSING;
constexpr double kMissingTolerance = 0.001;

struct Baseline {
    double mean;
    double std;
};

// Reads kBaseline values whatever the curve's length, so the buffer must hold that many even when
// fewer are in use.
Baseline baseline_of(const double *curve) {
    double stats[2];
    cal_std(curve, kBaseline, stats);
    return {stats[0], stats[1]};
}

// Written as "not farther than the tolerance" so that NaN counts as missing.
bool is_missing(double x) { return !(std::fabs(x - kMissing) > kMissingTolerance); }

// A score computed from NaN stays NaN through these limits and becomes 0.
double limit(double v, double lo, double hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}

}  // namespace

extern "C" {

void cur_smooth(double *indata, int indata_length) noexcept {
    // Each baseline value is read before it is replaced, so no copy is needed.
    const Baseline base = baseline_of(indata);
    // The band is fixed before any value changes. A value beyond two deviations moves halfway to
    // the mean: with mean 10 and deviation 2, 16 becomes 13.
    for (int i = 0; i < kBaseline; ++i)
        if (std::fabs(indata[i] - base.mean) > 2.0 * base.std)
            indata[i] = base.mean + 0.5 * (indata[i] - base.mean);

    // Five-point moving average over the values above: the two inputs left of
    // i are already replaced in place, so they are carried in older/old.
    if (indata_length < 5) return;
    double older = indata[0];
    double old = indata[1];
    // The condition keeps i + 2 inside the curve, so the first two and last two values are not
    // averaged. For 0, 0, 10, 0, 0 only the middle changes, to 2.
    for (int i = 2; indata_length - i >= 3; ++i) {
        const double here = indata[i];
        indata[i] = ((((older + old) + here) + indata[i + 1]) + indata[i + 2]) / 5.0;
        older = old;
        old = here;
    }
}

// The caller must set out->birds and out->didis beforehand, each with room for indata_length
// entries. Positions written there index the curve passed in, which for calculate_tbr is the one
// without missing values.
void curve_characters(const double *indata, int indata_length, int * /*index_normal*/,
                      struct_result *out) noexcept {
    const Baseline base = baseline_of(indata);
    const double up_th = base.mean + base.std;
    const double down_th = base.mean - base.std;
    out->baseHigh = up_th;
    out->baseLow = down_th;

    int count_wander = 0, count_neut = 0, count_atten = 0, bn = 0, dn = 0;
    // These starting values are what an empty curve reports as its extremes.
    double max = -1000.0, min = 1000.0;
    for (int i = 0; i < indata_length; ++i) {
        const double x = indata[i];
        // A value exactly on a threshold counts as neutral, and so does NaN, since both
        // comparisons are then false.
        if (x < down_th)
            ++count_atten;
        else if (x > up_th)
            ++count_wander;
        else
            ++count_neut;
        // A crossing needs one value before i and two after it. The mean of three must also lie
        // beyond the threshold, so a single spike that falls straight back may not count. The
        // value before must be strictly on the inner side; one equal to the threshold starts no
        // crossing.
        if (i >= 2 && indata_length - i >= 3) {
            const double m3 = ((x + indata[i + 1]) + indata[i + 2]) / 3.0;
            if (x > up_th && m3 > up_th && indata[i - 1] < up_th) out->didis[dn++] = i;
            if (x < down_th && m3 < down_th && indata[i - 1] > down_th) out->birds[bn++] = i;
        }
        if (x > max) max = x;
        if (x < min) min = x;
    }
    out->sections[0] = count_wander;
    out->sections[1] = count_neut;
    out->sections[2] = count_atten;
    out->max = max;
    out->min = min;
    out->bn = bn;
    out->dn = dn;
}

void cal_report(const double *indata, int indata_length, int *report) noexcept {
    const int n = indata_length;
    const Baseline base = baseline_of(indata);
    const double down_th = base.mean - base.std;
    const double up_th = base.mean + base.std;

    // The values after the baseline; none when n <= 120 (both sums stay 0).
    const double test_len = static_cast<double>(n) - kBaseline;
    double sum_t = 0.0;
    for (int i = kBaseline; i < n; ++i) sum_t += indata[i];
    const double mean_t = sum_t / test_len;
    double var_t = 0.0;
    for (int i = kBaseline; i < n; ++i) var_t += (indata[i] - mean_t) * (indata[i] - mean_t);
    // Divides by one less than the number of values after the baseline: 300 values leave 180, so
    // the divisor is 179.
    const double std_t = std::sqrt(var_t / (static_cast<double>(n) - (kBaseline + 1)));

    int at_or_below = 0;
    for (int i = 0; i < n; ++i)
        if (indata[i] <= down_th) ++at_or_below;
    // Percentage of the whole curve, baseline included, at or below the lower threshold: 30 of 300
    // values give 10.
    const int wa_score = alg::round_to_int(100.0 * at_or_below / n);

    // The line through (down_th, 40) and (up_th, 60), kept within 0..100.
    const double a = 20.0 / (up_th - down_th);
    const double b = 60.0 - up_th * a;
    double sum_y = 0.0;
    for (int i = 0; i < n; ++i) {
        double y = b + a * indata[i];
        if (y > 100.0) y = 100.0;
        if (y < 0.0) y = 0.0;
        sum_y += y;
    }
    const int focus_score = alg::round_to_int(sum_y / n);

    // A mean below the baseline's raises the score above 60. Baseline mean 2, later mean 1.5 and
    // later deviation 0.5 give r = 0.5 and a score of 80; the limits keep it within 20..100.
    const double r = limit(0.5 * (base.mean - mean_t) / std_t, -1.0, 1.0);
    const int trend_score = alg::round_to_int(r * 40.0 + 60.0);

    // Percentage by which the deviation shrank after the baseline: from 0.5 to 0.4 is 20, so the
    // score is 80. The limits bound it to 20..100.
    const double s =
        limit(alg::round_half_away(100.0 * (base.std - std_t) / base.std), -40.0, 40.0);
    const int stability = alg::round_to_int(s + 60.0);

    report[0] = wa_score;
    report[1] = focus_score;
    report[2] = trend_score;
    report[3] = stability;
    report[4] = (stability > 89 && wa_score < 11) ? 1 : 0;
}

struct_result calculate_tbr(const double *indata, int len) noexcept {
    // Cleared first, so both early returns hand back a zeroed record with no arrays to free.
    result = struct_result{};
    // Without a full baseline every step would read past the curve.
    if (len < kBaseline) return result;

    double *fea_normal = alg::alloc_array<double>(len);
    double *newtbrs = alg::alloc_array<double>(len);
    int *indexs = alg::alloc_array<int>(len);
    int *birds = alg::alloc_array<int>(len);
    int *didis = alg::alloc_array<int>(len);
    // All or nothing: free ignores null, so whichever arrays were obtained are released and none
    // reaches the record.
    if (!fea_normal || !newtbrs || !indexs || !birds || !didis) {
        std::free(fea_normal);
        std::free(newtbrs);
        std::free(indexs);
        std::free(birds);
        std::free(didis);
        return result;
    }
    const std::size_t count = static_cast<std::size_t>(len);

    // The present values in order (zero beyond them), and the missing count.
    int present = 0, missing = 0;
    for (int i = 0; i < len; ++i) {
        if (is_missing(indata[i])) {
            indexs[i] = 0;
            ++missing;
        } else {
            indexs[i] = 1;
            fea_normal[present++] = indata[i];
        }
    }
    // With fewer than kBaseline values present, the baseline steps below read on into this part,
    // so it must hold defined values.
    std::memset(fea_normal + present, 0,
                sizeof(double) * (count - static_cast<std::size_t>(present)));

    cur_smooth(fea_normal, present);

    std::memset(birds, 0, sizeof(int) * count);
    std::memset(didis, 0, sizeof(int) * count);
    // Attached before curve_characters runs, because it appends crossings through these pointers.
    result.birds = birds;
    result.didis = didis;
    curve_characters(fea_normal, present, nullptr, &result);

    const double band_middle = (result.baseHigh + result.baseLow) * 0.5;
    // Back to the input's length: n advances only on present values, so flags 1, 0, 1 give the
    // first value, the band middle, then the second value.
    for (int i = 0, n = 0; i < len; ++i) newtbrs[i] = indexs[i] ? fea_normal[n++] : band_middle;
    result.newtbrs = newtbrs;
    result.indexs = indexs;

    result.tbrhasnull = missing > 0 ? 1 : 0;
    result.nulllength = missing;
    result.sections[3] = missing;

    int report[5] = {0, 0, 0, 0, 0};
    cal_report(fea_normal, present, report);
    // Only the first score is kept in the record; the other four are dropped.
    result.index = report[0];

    // Only the work array is freed here; the other four leave with the record, and the caller must
    // free them.
    std::free(fea_normal);
    return result;
}

}  // extern "C"
