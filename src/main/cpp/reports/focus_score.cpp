// The 0..99 score curve of a recording with its mean, maximum and rank.
#include <cstddef>
#include <type_traits>

#include "alg_algorithm.h"
#include "dsp/sort.h"

// Fields in the order of the C header (callers read the record by it).
static_assert(std::is_standard_layout<focusStruct>::value, "plain record");
static_assert(offsetof(focusStruct, mean) == 0 &&
                  offsetof(focusStruct, mean) < offsetof(focusStruct, max) &&
                  offsetof(focusStruct, max) < offsetof(focusStruct, rank),
              "focusStruct field order");

// clang-format off
// Twenty rows of five, ascending.
extern "C" const double user_model[100] = {
    -0.296394, -0.060643, 0.018215, 0.050501, 0.10413,
    0.150935, 0.179272, 0.193675, 0.210175, 0.218551,
    0.226344, 0.236536, 0.244415, 0.251926, 0.260509,
    0.267749, 0.275162, 0.279568, 0.285926, 0.291533,
    0.296576, 0.302068, 0.309881, 0.315034, 0.320189,
    0.326317, 0.330916, 0.337012, 0.344075, 0.349062,
    0.354818, 0.359426, 0.363448, 0.370706, 0.375865,
    0.381488, 0.386401, 0.392804, 0.39818, 0.401857,
    0.406054, 0.41156, 0.416905, 0.421997, 0.426208,
    0.431985, 0.438335, 0.446298, 0.452212, 0.457924,
    0.464043, 0.469677, 0.474437, 0.479618, 0.485892,
    0.489655, 0.494948, 0.500873, 0.506558, 0.511665,
    0.517096, 0.522581, 0.526608, 0.532067, 0.538573,
    0.544272, 0.550642, 0.555081, 0.560729, 0.564562,
    0.568901, 0.574791, 0.578926, 0.583295, 0.589161,
    0.595508, 0.601645, 0.608636, 0.614069, 0.619524,
    0.626874, 0.635815, 0.648467, 0.656724, 0.665211,
    0.671929, 0.67957, 0.688206, 0.698467, 0.708263,
    0.718332, 0.73751, 0.748345, 0.759441, 0.770533,
    0.797393, 0.815504, 0.834919, 0.871769, 0.949829,
};
// clang-format on

namespace {

// A score mapping: a = x * k1 + c1; above `upper` the top line x * k2 + c2
// (capped at 99), below `lower` the bottom line x * k3 + c3 (floored at 0).
struct ScoreLine {
    double k1, c1, upper, k2, c2, lower, k3, c3;
};

constexpr ScoreLine kAttention = {-81.8777, 107.8657, 90, -12.5313, 92.7343, 30, -28.5987, 57.1973};
constexpr ScoreLine kStress = {233.7741, 90.1322, 80, 132.5501, 85.745, 20, 100, 50};
constexpr ScoreLine kFatigue = {83.4632, 10, 90, 16.6207, 74.069, 10, 10, 10};

constexpr double kTopScore = 99;
constexpr int kModelSize = 100;

double map_score(const ScoreLine &m, double x) {
    const double a = x * m.k1 + m.c1;
    if (a > m.upper) {
        const double v = x * m.k2 + m.c2;
        return v > kTopScore ? kTopScore : v;
    }
    if (a < m.lower) {
        const double v = x * m.k3 + m.c3;
        return v < 0 ? 0 : v;
    }
    return a;
}

void map_curve(const ScoreLine &m, const double *indata, int len, double *outdata) {
    for (int i = 0; i < len; ++i) outdata[i] = map_score(m, indata[i]);
}

}  // namespace

extern "C" {

void map100_attention(const double *indata, int len, double *outdata) noexcept {
    map_curve(kAttention, indata, len, outdata);
}

void map100_stress(const double *indata, int len, double *outdata) noexcept {
    map_curve(kStress, indata, len, outdata);
}

void map100_fatig(const double *indata, int len, double *outdata) noexcept {
    map_curve(kFatigue, indata, len, outdata);
}

void index_smooth(double *indata, int len) noexcept {
    if (len <= 4) return;
    // Each average reads the original values: keep the two originals left of
    // i, which have already been overwritten; those right of i are untouched.
    double older = indata[0], old = indata[1];
    for (int i = 2; i <= len - 3; ++i) {
        const double here = indata[i];
        indata[i] = (older + old + here + indata[i + 1] + indata[i + 2]) / 5;
        older = old;
        old = here;
    }
}

void index_report(const double *score, int len, double *mean, double *max) noexcept {
    double top = 0.0, sum = 0.0;
    for (int i = 0; i < len; ++i) {
        if (score[i] > top) top = score[i];
        sum += score[i];
    }
    *max = top;
    *mean = sum / len;
}

int user_rank(double data) noexcept {
    for (int i = kModelSize - 1; i >= 0; --i)
        if (!(data < user_model[i])) return kModelSize - 1 - i;
    return kModelSize - 1;
}

focusStruct focus_score_calculate(const double *feat, int len, double *score, double *mean,
                                  double *max, int *rank, int type) noexcept {
    switch (type) {
        case ALG_SCORE_ATTENTION:
            map_curve(kAttention, feat, len, score);
            break;
        case ALG_SCORE_STRESS:
            map_curve(kStress, feat, len, score);
            break;
        case ALG_SCORE_FATIGUE:
            map_curve(kFatigue, feat, len, score);
            break;
        case ALG_SCORE_COPY:
            for (int i = 0; i < len; ++i) score[i] = feat[i];
            break;
        default:
            break;  // outside the contract: score keeps the caller's values
    }
    outlier_pro(score, len);
    index_smooth(score, len);
    focusStruct result = {0.0, 0.0, 0};
    index_report(score, len, &result.mean, &result.max);
    *mean = result.mean;
    *max = result.max;
    if (type == ALG_SCORE_ATTENTION) {
        result.rank = user_rank(alg::median_of(feat, len));
        *rank = result.rank;
    }
    return result;
}

}  // extern "C"
