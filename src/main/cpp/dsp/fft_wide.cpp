// The side-by-side transforms compiled for 256-bit vectors (AVX2, without
// fused multiply-add), chosen at run time on x86-64 processors that have them.
// The operations are those of the portable form, so are the bits.
#include "dsp/fft.h"

#include "dsp/lanes.h"

#if defined(__x86_64__)

#include <cmath>
#include <cstring>

namespace alg {
namespace dsp {
namespace {
#include "dsp/fft_lanes.inc"
}  // namespace

void real_moduli_wide(const FftPlan &plan, const double *const *in, double *const *moduli_out,
                      int count, int bins) {
    real_moduli_lanes<Quad>(plan, in, moduli_out, count, bins);
}

}  // namespace dsp
}  // namespace alg

#endif
