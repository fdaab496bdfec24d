// Theta/beta ratio curve of floats against two caller baselines, in single
// precision: missing values filled, region counts, crossings found by pairs.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "reports/reports_internal.h"

static_assert(std::is_standard_layout<tbr_output_t>::value, "plain record");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(tbr_output_t, error_flag) == 0, "record layout");
static_assert(offsetof(tbr_output_t, have_null_flag) == 4, "record layout");
static_assert(offsetof(tbr_output_t, null_num) == 8, "record layout");
static_assert(offsetof(tbr_output_t, sections_num) == 12, "record layout");
static_assert(offsetof(tbr_output_t, max_tbr) == 24, "record layout");
static_assert(offsetof(tbr_output_t, min_tbr) == 28, "record layout");
static_assert(offsetof(tbr_output_t, newtbrs_point) == 32, "record layout");
static_assert(offsetof(tbr_output_t, newtbrs_len) == 40, "record layout");
static_assert(offsetof(tbr_output_t, didis_point) == 48, "record layout");
static_assert(offsetof(tbr_output_t, didis_len) == 56, "record layout");
static_assert(offsetof(tbr_output_t, birds_point) == 64, "record layout");
static_assert(offsetof(tbr_output_t, birds_len) == 72, "record layout");
static_assert(sizeof(tbr_output_t) == 80, "record layout");
#endif

extern "C" {
tbr_output_t tbr_output;
}

namespace {

constexpr float kMissing = ALG_TBR_WAVE_MISSING;  // compared exactly
constexpr float kMaxStart = -2.0f;
constexpr float kMinStart = 2.0f;

enum PairState { kAbove = 0, kInside = 1, kBelow = 2 };

PairState state_of(float v, float up, float down) {
    if (v > up) return kAbove;
    if (v > down) return kInside;
    return kBelow;
}

// The value written for a missing input at i: a run of missing values takes
// the value before it, then the baseline middle, and the value after it last.
float fill_missing(const float *in, float *out, int i, int len, bool previous_missing,
                   float baseline_mean) {
    if (previous_missing || i == 0) {
        if (i < len - 1 && in[i + 1] != kMissing) return in[i + 1];
        return baseline_mean;
    }
    return out[i - 1];
}

// Crossings between regions, judged on the mean of each pair of values. At
// most one append of a kind per two pairs, so buf_length / 4 entries suffice.
void scan_pairs(tbr_output_t &o, float up, float down) {
    const float *v = o.newtbrs_point;
    const int len = o.newtbrs_len;
    if (len < 4) return;
    PairState state = state_of(v[0], up, down);
    const int pairs = (len - 2) / 2;
    for (int t = 0; t < pairs; ++t) {
        float pair[2] = {v[2 * t], v[2 * t + 1]};
        lowestToSort(pair, 2);
        const float mean = (pair[0] + pair[1]) * 0.5f;
        const int position = 2 * t + 2;
        if (state != kAbove && mean > up) {
            o.didis_point[o.didis_len++] = position;
            state = kAbove;
        } else if (mean > down && mean <= up && state != kInside) {
            state = kInside;
        } else if (state != kBelow && mean < down) {
            o.birds_point[o.birds_len++] = position;
            state = kBelow;
        }
    }
}

}  // namespace

extern "C" {

void lowestToSort(float *a, int l) noexcept {
    for (int i = 0; i < l - 1; ++i)
        for (int j = i + 1; j < l; ++j)
            if (a[i] > a[j]) {
                const float t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
}

tbr_output_t tbr_output_wave(const float *tbr_input_buf, int buf_length, float upBaseLine,
                             float downBaseLine) noexcept {
    const int len = buf_length;
    float *values = alg::alloc_array<float>(len);
    int *birds = values ? alg::alloc_array<int>(len / 4) : nullptr;
    int *didis = birds ? alg::alloc_array<int>(len / 4) : nullptr;
    if (!values || !birds || !didis) {
        // Nothing of this call stays referenced; arrays of an earlier call
        // are left to whoever holds their copy of the record.
        std::free(values);
        std::free(birds);
        std::free(didis);
        tbr_output = tbr_output_t{};
        tbr_output.error_flag = 1;
        return tbr_output;
    }

    tbr_output_t &o = tbr_output;
    o.error_flag = 0;
    o.newtbrs_point = values;
    o.birds_point = birds;
    o.didis_point = didis;
    o.have_null_flag = 0;
    o.null_num = 0;
    o.sections_num[0] = o.sections_num[1] = o.sections_num[2] = 0;
    o.didis_len = 0;
    o.birds_len = 0;
    o.max_tbr = kMaxStart;
    o.min_tbr = kMinStart;
    o.newtbrs_len = len;
    const float baseline_mean = (upBaseLine - downBaseLine) * 0.5f + downBaseLine;

    bool previous_missing = false;
    for (int i = 0; i < len; ++i) {
        const float x = tbr_input_buf[i];
        const bool missing = x == kMissing;
        float v = x;
        if (missing) {
            o.have_null_flag = 1;
            ++o.null_num;
            v = fill_missing(tbr_input_buf, values, i, len, previous_missing, baseline_mean);
        }
        previous_missing = missing;
        values[i] = v;
        if (v > o.max_tbr && !std::isinf(v)) o.max_tbr = v;
        if (v < o.min_tbr && !std::isinf(v)) o.min_tbr = v;
        ++o.sections_num[state_of(v, upBaseLine, downBaseLine)];
    }

    scan_pairs(o, upBaseLine, downBaseLine);
    return tbr_output;
}

void freePoint(void) noexcept {
    std::free(tbr_output.newtbrs_point);
    std::free(tbr_output.didis_point);
    std::free(tbr_output.birds_point);
    tbr_output.newtbrs_point = nullptr;
    tbr_output.didis_point = nullptr;
    tbr_output.birds_point = nullptr;
}

}  // extern "C"

void alg::reset_ratio_analyses() {
    freePoint();
    tbr_output = tbr_output_t{};
    result = struct_result{};
}
