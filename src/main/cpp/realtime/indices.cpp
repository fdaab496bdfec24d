// The brain-state indices and band energies of an evaluated window.
#include <cmath>

#include "alg_algorithm.h"
#include "math/cr_math.h"
#include "realtime/bands.h"
#include "realtime/indices.h"

namespace alg {
namespace {

// Codes written into the slot's quality codes when mindfulness is not finite.
constexpr int kNotANumber = 11;
constexpr int kInfinite = 12;

// Channel mean of a band row.
double mean_of(const double (*p)[2], Band row) { return (p[row][0] + p[row][1]) * 0.5; }

// Channel mean of the ratio of two band rows.
double ratio_mean(const double (*r)[2], Band num, Band den) {
    return (r[num][0] / r[den][0] + r[num][1] / r[den][1]) * 0.5;
}

// Each energy of energyName: the channel mean of a band's relative or
// absolute power.
struct Energy {
    double energyName::*field;
    bool absolute;
    Band band;
};
constexpr Energy kEnergies[] = {
    {&energyName::alphaRelative, false, kAlpha}, {&energyName::betaRelative, false, kBeta},
    {&energyName::thetaRelative, false, kTheta}, {&energyName::deltaRelative, false, kDelta},
    {&energyName::gammaRelative, false, kGamma}, {&energyName::alphaAbsolute, true, kAlpha},
    {&energyName::betaAbsolute, true, kBeta},    {&energyName::thetaAbsolute, true, kTheta},
    {&energyName::deltaAbsolute, true, kDelta},  {&energyName::gammaAbsolute, true, kGamma},
    {&energyName::acBeta, false, kAcBeta},       {&energyName::hiBeta, false, kHiBeta},
    {&energyName::lowBeta, false, kLowBeta},
};
static_assert(sizeof kEnergies / sizeof kEnergies[0] * sizeof(double) == sizeof(energyName),
              "every energy");

// Focus: log10 of the theta / 13-22 Hz ratio, clamped to -1..3 (NaN passes).
double focus_index(const double (*r)[2]) {
    if (mean_of(r, kAcBeta) == 0) return 0;
    double tbr = alg::math::log10(ratio_mean(r, kTheta, kAcBeta));
    if (tbr < -1)
        tbr = -1;
    else if (tbr > 3)
        tbr = 3;
    return tbr;
}

}  // namespace

void brain_indices(const double (*r)[2], const double (*a)[2], double corr, algorithmTarget *out) {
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
    out->emotion = alg::math::log10(r[kAlpha][1]) - alg::math::log10(r[kAlpha][0]);
    out->stress = alg::math::log10(ratio_mean(r, kHiBeta, kBeta));
    // (delta + theta + alpha) / beta, per channel, then their mean.
    double slow_to_beta[ALG_CHANNELS];
    for (int c = 0; c < ALG_CHANNELS; ++c)
        slow_to_beta[c] = ((r[kDelta][c] + r[kTheta][c]) + r[kAlpha][c]) / r[kBeta][c];
    out->fatigue = alg::math::log10((slow_to_beta[0] + slow_to_beta[1]) * 0.5);
    out->relax = alg::math::log10(ratio_mean(r, kAcBeta, kAlpha));

    for (const Energy &e : kEnergies) out->energy.*e.field = mean_of(e.absolute ? a : r, e.band);
}

}  // namespace alg
