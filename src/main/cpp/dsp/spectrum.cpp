/*
 * Windows and scales a signal segment, transforms it and takes the moduli of its first bins.
 */
#include "dsp/spectrum.h"

namespace alg {
namespace dsp {

static_assert(kWindowGainSingle == 1.5859999656677246, "1.586 rounded to single precision");

void windowed_input(const FftPlan &plan, const double *x, const double *window, double gain,
                    double *out) {
    // The grouping is fixed: multiplying in another order can change the last bit.
    for (int i = 0; i < plan.n; ++i) out[i] = (x[i] * window[i]) * gain;
}

const double kHamming512[512] = {
#include "dsp/hamming512.inc"
};

void windowed_moduli(const FftPlan &plan, const double *x, const double *window, double gain,
                     double *fr, double *fi, double *moduli_out, int bins) {
    // Must hold plan.n values, which windowed_input writes unchecked.
    double windowed[kMaxPlanSize];
    windowed_input(plan, x, window, gain, windowed);
    fft(plan, windowed, nullptr, fr, fi, bins);
    moduli(fr, fi, moduli_out, bins);
}

}  // namespace dsp
}  // namespace alg
