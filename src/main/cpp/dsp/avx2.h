// The 256-bit twins of the hottest loops (AVX2, without fused multiply-add),
// compiled in avx2.cpp, and the 512-bit twins of the transforms and the
// filter chain in avx512.cpp, chosen at run time on x86-64 processors that
// have them. Each does exactly the operations of its portable form, so the
// results are the same to the bit; tests and benchmarks run every width.
#ifndef ALG_DSP_AVX2_H
#define ALG_DSP_AVX2_H

#include "dsp/fft.h"

namespace alg {
namespace dsp {

// The widths the twins come in: the portable forms (pairs of doubles, what
// SSE2 and NEON hold), 256-bit vectors (AVX2) and 512-bit vectors (AVX-512F).
enum class VectorWidth { portable, avx2, avx512 };

// The widest twins that may run where the processor has them (by default all
// of them); vector_width() tells which width is in use.
void limit_vector_width(VectorWidth widest);
VectorWidth vector_width();

#if defined(__x86_64__)
// real_moduli of the four side-by-side inputs from `first` = &value[0][0]
// of a LaneInputs, on four lanes; the 512-bit form runs the stages after the
// first on two adjacent positions of the four at once.
void real_moduli_wide(const FftPlan &plan, const double *first, double *const *moduli, int bins);
void real_moduli_wider(const FftPlan &plan, const double *first, double *const *moduli, int bins);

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
// filter_chain (dsp/sosfilt.h) of those sizes with two sections to a 256-bit
// vector, and with four to a 512-bit one.
typedef void ChainOfBlock(const double (*sos1)[6], double (*state1)[4], const double (*sos2)[6],
                          double (*state2)[4], const double (*indata)[ALG_BLOCK],
                          double *const *out1, double *const *out2);
ChainOfBlock filter_chain_wide, filter_chain_wider;

}  // namespace dsp
}  // namespace alg
#endif

#endif
