// The brain-state indices and band energies of an evaluated window.
#include <cmath>

#include "alg_algorithm.h"
#include "math/cr_math.h"
#include "realtime/indices.h"

namespace {

// Codes written into the slot's quality codes when mindfulness is not finite.
constexpr int kNotANumber = 11;
constexpr int kInfinite = 12;

// Channel mean of a band row.
double mean_of(const double (*p)[2], int row) { return (p[row][0] + p[row][1]) * 0.5; }

// Channel mean of the ratio of two band rows.
double ratio_mean(const double (*r)[2], int num, int den) {
    return (r[num][0] / r[den][0] + r[num][1] / r[den][1]) * 0.5;
}

// Focus: log10 of the theta / 13-22 Hz ratio, clamped to -1..3 (NaN passes).
double focus_index(const double (*r)[2]) {
    if (mean_of(r, 9) == 0) return 0;
    double tbr = alg::math::log10(ratio_mean(r, 1, 9));
    if (tbr < -1)
        tbr = -1;
    else if (tbr > 3)
        tbr = 3;
    return tbr;
}

}  // namespace

void alg::brain_indices(const double (*r)[2], const double (*a)[2], double corr,
                        algorithmTarget *out) {
    const double index_focus = focus_index(r);
    double index_wa = index_focus - 2 * corr;
    if (std::isnan(index_wa)) {
        if (std::isnan(corr)) cfg.sqd_flag[0] = kNotANumber;
        if (std::isnan(index_focus)) cfg.sqd_flag[1] = kNotANumber;
        index_wa = 0;
    }
    if (std::isinf(index_wa)) {
        if (std::isinf(corr)) cfg.sqd_flag[0] = kInfinite;
        if (std::isinf(index_focus)) cfg.sqd_flag[1] = kInfinite;
        index_wa = 0;
    }
    out->mindfullness = index_wa;
    out->focus = index_focus;
    out->emotion = alg::math::log10(r[2][1]) - alg::math::log10(r[2][0]);
    out->stress = alg::math::log10(ratio_mean(r, 7, 6));
    out->fatigue = alg::math::log10(
        (((r[0][0] + r[1][0]) + r[2][0]) / r[6][0] + ((r[0][1] + r[1][1]) + r[2][1]) / r[6][1]) *
        0.5);
    out->relax = alg::math::log10(ratio_mean(r, 9, 2));

    energyName &e = out->energy;
    e.alphaRelative = mean_of(r, 2);
    e.betaRelative = mean_of(r, 6);
    e.thetaRelative = mean_of(r, 1);
    e.deltaRelative = mean_of(r, 0);
    e.gammaRelative = mean_of(r, 8);
    e.alphaAbsolute = mean_of(a, 2);
    e.betaAbsolute = mean_of(a, 6);
    e.thetaAbsolute = mean_of(a, 1);
    e.deltaAbsolute = mean_of(a, 0);
    e.gammaAbsolute = mean_of(a, 8);
    e.acBeta = mean_of(r, 9);
    e.hiBeta = mean_of(r, 7);
    e.lowBeta = mean_of(r, 3);
}
