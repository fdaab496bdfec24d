// Vectors of two and four doubles (GCC and Clang vector extensions) whose
// lanes are independent computations: two channels, or several transforms.
// Each operation applies to every lane exactly as to a double; what width the
// hardware runs them at (SSE2 and NEON pairs, AVX2 quads) changes no bit.
#ifndef ALG_DSP_LANES_H
#define ALG_DSP_LANES_H

namespace alg {

typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

}  // namespace alg

#endif
