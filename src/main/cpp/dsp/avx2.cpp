// The 256-bit twins (see avx2.h): this file alone is compiled with -mavx2;
// what it shares with the portable forms it includes with internal linkage, so
// no copy compiled here can stand in for a portable one.
#include "dsp/avx2.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/lanes.h"

namespace alg {
namespace dsp {
namespace {
#include "dsp/fft_lanes.inc"
#include "dsp/filter_wavefront.inc"
}  // namespace

void real_moduli_wide(const FftPlan &plan, const double *first, double *const *moduli_out,
                      int bins) {
    side_by_side_moduli<Quad>(plan, first, moduli_out, bins);
}

void slide_copy_rows_wide(double *const *rows, double *const *copies, int count) {
    for (int r = 0; r < count; ++r)
        slide_copy_row<ALG_BUFFER - ALG_BLOCK, ALG_BLOCK>(rows[r], copies[r]);
}

void filter_chain_wide(const double (*sos1)[6], CascadeStateRows<kFilter1Rows> &state1,
                       const double (*sos2)[6], CascadeStateRows<kFilter2Rows> &state2,
                       const double (*indata)[ALG_BLOCK], double *const *out1,
                       double *const *out2) {
    wavefront_chain<Quad>(sos1, state1, sos2, state2, indata, out1, out2);
}

}  // namespace dsp
}  // namespace alg
