// One index value to an integer score 0..100, three straight lines per index.
#include "alg_algorithm.h"
#include "alg_numeric.h"

namespace {

int clamp_score(int r) { return r < 0 ? 0 : (r > 100 ? 100 : r); }

}  // namespace

extern "C" {

// The line through both points, extended past them; x[0] and x[1] must differ because their
// difference is the divisor.
int getEquation(const double *x, const double *y, double value) noexcept {
    const double a1 = (y[0] - y[1]) / (x[0] - x[1]);
    const double b1 = y[0] - x[0] * a1;
    return alg::to_int(a1 * value + b1);
}

int mapStress(double stress) noexcept {
    // The middle line's integer picks the segment, and neighbouring lines meet near 80 and 20.
    // Stress -0.4 gives about -3 here, so the lower line answers about 10.
    int r = alg::to_int(stress * 233.77412743806934 + 90.1322382314208);
    if (r >= 80) r = alg::to_int(stress * 132.5501248761703 + 85.74498751238298);
    if (r <= 20) r = alg::to_int(stress * 100 + 50);
    return clamp_score(r);
}

int mapFocus(double focus) noexcept {
    if (focus >= 0.2182 && focus <= 0.4593)
        return alg::to_int(focus * -165.90626296142682 + 126.20074657818333);
    // All three lines fall as focus grows, from about 90 at 0.2182 to 50 at 0.4593, so this one
    // needs only the lower limit.
    if (focus > 0.4593) {
        const int r = alg::to_int(focus * -25.9622249626793 + 61.9244499253586);
        return r < 0 ? 0 : r;
    }
    // Below 0.2182, or NaN.
    const int r = alg::to_int(focus * -12.531328320802006 + 92.734335839599);
    return r > 100 ? 100 : r;
}

int mapFatig(double fatig) noexcept {
    int r = alg::to_int(fatig * 83.46426790360711 + 9.999499214392586);
    if (r >= 90) r = alg::to_int(fatig * 16.62049861495845 + 74.06925207756233);
    if (r <= 10) r = alg::to_int(fatig * 10 + 10);
    return clamp_score(r);
}

}  // extern "C"
