#include "dsp/spectrum.h"

namespace alg {
namespace dsp {

static_assert(kWindowGainSingle == 1.5859999656677246, "1.586 rounded to single precision");

const double kHamming512[512] = {
#include "dsp/hamming512.inc"
};

void windowed_moduli(const FftPlan &plan, const double *x, const double *window, double gain,
                     double *fr, double *fi, double *moduli_out, int bins) {
    double windowed[kMaxPlanSize];
    for (int i = 0; i < plan.n; ++i) windowed[i] = (x[i] * window[i]) * gain;
    fft(plan, windowed, nullptr, fr, fi, bins);
    moduli(fr, fi, moduli_out, bins);
}

}  // namespace dsp
}  // namespace alg
