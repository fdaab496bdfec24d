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
// real_moduli of up to four inputs on four lanes.
void real_moduli_wide(const FftPlan &plan, const double *const *in, double *const *moduli,
                      int count, int bins);

// slide_copy_row of each of count sample rows of a slot (ALG_BUFFER values
// moved on by one block) and its copy.
void slide_copy_rows_wide(double *const *rows, double *const *copies, int count);
#endif

}  // namespace dsp
}  // namespace alg

// ---- The real-time filter chain (filter_chain_wide) --------------------------
#if defined(__x86_64__)
#include "alg_algorithm.h"

namespace alg {
namespace dsp {

// Whether filter_chain_wide is compiled for these sizes: the real-time
// block's chain (the sleep detector's four sections gain too little).
template <int N, int Rows1, int Rows2>
constexpr bool has_filter_chain_wide() {
    return N == ALG_BLOCK && Rows1 == 9 && Rows2 == 2;
}
// filter_chain (dsp/sosfilt.h) with two sections to a 256-bit vector.
template <int N, int Rows1, int Rows2>
void filter_chain_wide(const double (*sos1)[6], double (*state1)[4], const double (*sos2)[6],
                       double (*state2)[4], const double (*indata)[N], double *const *out1,
                       double *const *out2);

}  // namespace dsp
}  // namespace alg
#endif

#endif
