// Vectors of two and four doubles (GCC and Clang vector extensions) whose
// lanes are independent computations: two channels, or several transforms.
// Each operation applies to every lane exactly as to a double; what width the
// hardware runs them at (SSE2 and NEON pairs, AVX2 quads) changes no bit.
#ifndef ALG_DSP_LANES_H
#define ALG_DSP_LANES_H

namespace alg {

typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

// The number of lanes of each.
template <class T>
struct Lanes;
template <>
struct Lanes<double> {
    static constexpr int count = 1;
};
template <>
struct Lanes<Pair> {
    static constexpr int count = 2;
};
template <>
struct Lanes<Quad> {
    static constexpr int count = 4;
};

}  // namespace alg

#endif
