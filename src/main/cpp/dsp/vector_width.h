// The vector width of the library's twins, chosen in one place. The transform
// (real_moduli), the real-time filter chain (filter_chain) and the slot rows
// (slot_get_shifted) each switch on vector_width() between their portable form
// and the twins of avx2.h and avx512.h; every twin does exactly the operations
// of its portable form, so the width changes no bit of any result.
#ifndef ALG_DSP_VECTOR_WIDTH_H
#define ALG_DSP_VECTOR_WIDTH_H

namespace alg {
namespace dsp {

// The widths the twins come in: the portable forms (pairs of doubles, what
// SSE2 and NEON hold), 256-bit vectors (AVX2) and 512-bit vectors (AVX-512F).
enum class VectorWidth { portable, avx2, avx512 };

// The width in use: the widest the processor has (on x86-64, AVX-512F, then
// AVX2; elsewhere the portable forms), and no wider than the limit.
VectorWidth vector_width();

// The limit, for tests and benchmarks that run each width in turn: the
// widest width that may be chosen (at load avx512, no limit). A process-wide
// setting: tests set it through a guard that puts the previous one back.
void limit_vector_width(VectorWidth widest);
VectorWidth vector_width_limit();

}  // namespace dsp
}  // namespace alg

#endif
