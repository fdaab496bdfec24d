// The 256-bit twins of the hottest loops (AVX2, without fused multiply-add),
// compiled in avx2.cpp and chosen at run time on x86-64 processors that have
// them. Each does exactly the operations of its portable form, so the results
// are the same to the bit; tests and benchmarks run both.
#ifndef ALG_DSP_AVX2_H
#define ALG_DSP_AVX2_H

#include "dsp/fft.h"

namespace alg {
namespace dsp {

// Whether the twins may run where the processor has them (the default), or
// everything must keep to the portable forms. wide_vectors() tells whether
// the twins are in use.
void allow_wide_vectors(bool allowed);
bool wide_vectors();

#if defined(__x86_64__)
// real_moduli of the four side-by-side inputs from `first` = &value[0][0]
// of a LaneInputs, on four lanes.
void real_moduli_wide(const FftPlan &plan, const double *first, double *const *moduli, int bins);

// slide_copy_row of each of count sample rows of a slot (ALG_BUFFER values
// moved on by one block) and its copy.
void slide_copy_rows_wide(double *const *rows, double *const *copies, int count);
#endif

}  // namespace dsp
}  // namespace alg

#endif
