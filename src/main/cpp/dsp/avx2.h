// The 256-bit twins (AVX2, without fused multiply-add) of the hottest loops,
// compiled in avx2.cpp; the transform, the filter chain and the slot rows
// choose them by vector_width() (dsp/vector_width.h). Each does exactly the
// operations of its portable form, so the results are the same to the bit;
// tests and benchmarks run every width. Elsewhere than on x86-64 they are
// compiled for the vectors the processor has and never chosen.
#ifndef ALG_DSP_AVX2_H
#define ALG_DSP_AVX2_H

#include "dsp/fft.h"
#include "dsp/filter_state.h"

namespace alg {
namespace dsp {

// real_moduli of the four side-by-side inputs from `first` = &value[0][0]
// of a LaneInputs, on four lanes.
void real_moduli_wide(const FftPlan &plan, const double *first, double *const *moduli, int bins);

// slide_copy_row of each of count sample rows of a slot (ALG_BUFFER values
// moved on by one block) and its copy.
void slide_copy_rows_wide(double *const *rows, double *const *copies, int count);

// The real-time filter chain with two sections to a vector.
RealtimeChain filter_chain_wide;

}  // namespace dsp
}  // namespace alg

#endif
