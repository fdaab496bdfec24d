// The 512-bit twins (AVX-512F, without fused multiply-add) of the window's
// transforms and of the real-time filter chain, compiled in avx512.cpp and
// chosen as those of avx2.h are, with the same bits.
#ifndef ALG_DSP_AVX512_H
#define ALG_DSP_AVX512_H

#include "dsp/fft.h"
#include "dsp/filter_state.h"

namespace alg {
namespace dsp {

// real_moduli_wide on eight lanes: the stages after the first take two
// adjacent positions of the four transforms at once.
void real_moduli_wider(const FftPlan &plan, const double *first, double *const *moduli, int bins);

// The real-time filter chain with four sections to a vector.
RealtimeChain filter_chain_wider;

}  // namespace dsp
}  // namespace alg

#endif
