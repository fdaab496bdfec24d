// The 256-bit twins (see avx2.h): this file alone is compiled with -mavx2;
// what it shares with the portable forms it includes with internal linkage, so
// no copy compiled here can stand in for a portable one.
#include "dsp/avx2.h"

#if defined(__x86_64__)

#include <cmath>
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/buffers.h"
#include "dsp/lanes.h"

namespace alg {
namespace dsp {
namespace {
#include "dsp/fft_lanes.inc"
}  // namespace

void real_moduli_wide(const FftPlan &plan, const double *first, double *const *moduli_out,
                      int bins) {
    side_by_side_moduli<Quad>(plan, first, moduli_out, bins);
}

void slide_copy_rows_wide(double *const *rows, double *const *copies, int count) {
    for (int r = 0; r < count; ++r)
        slide_copy_row<ALG_BUFFER - ALG_BLOCK, ALG_BLOCK>(rows[r], copies[r]);
}

}  // namespace dsp
}  // namespace alg

#endif

// ---- The real-time filter chain (filter_chain_wide) --------------------------
#if defined(__x86_64__)

#include <type_traits>
#include <utility>

namespace alg {
namespace dsp {
namespace {

// Two biquad cascades for both channels of a block of N samples, the second
// fed by the first's output, two sections to a vector: lanes 0 and 1 hold the
// two channels of one section, lanes 2 and 3 those of the next.
//
// The sections run as a wavefront: at step t, section s of the chain works on
// sample t - s, so the sections of one step are independent of each other and
// their products fill the vectors. Each output is section_output's expression,
// operation for operation, as in filter_chain; only the order in which
// independent outputs are computed differs.
//
// Each group of two sections keeps the three newest samples of its input (x_,
// newest first) and the two newest of its output (y_): a section's input is
// the output its predecessor made in the step before. A group's input and its
// predecessor's output are separate copies, so the junction of the cascades
// (cascade 1's output, cascade 2's input) keeps each cascade's own state. A
// last group of one section has a second section of zeros whose results
// nothing reads.
template <int N, int Rows1, int Rows2>
class Wavefront {
    static_assert(N >= 1 && Rows1 >= 2 && Rows2 >= 2, "cascade sizes");
    static constexpr int kFirst = Rows1 - 1;  // sections of cascade 1
    static constexpr int kSections = kFirst + Rows2 - 1;
    static constexpr int kGroups = (kSections + 1) / 2;

    Quad coef_[kGroups][5];  // b0, b1, b2, a1, a2 of each section
    Quad x_[kGroups][3], y_[kGroups][2];
    const double (*in_)[N];

    // The state row of section s's input (out = 0) or output (out = 1).
    template <class Row>
    static Row *row(int s, int out, Row (*state1)[4], Row (*state2)[4]) {
        return s < kFirst ? state1[s + out] : state2[s - kFirst + out];
    }
    // Lanes 0, 1 of `now` if the group's first section works (bit 0 of
    // Working), else of `then`; lanes 2, 3 likewise for its second (bit 1).
    template <int Working>
    static Quad keep(Quad now, Quad then) {
        const Quad lo = Working & 1 ? now : then, hi = Working & 2 ? now : then;
        return Quad{lo[0], lo[1], hi[2], hi[3]};
    }
    // f(std::integral_constant<int, s>()) for both sections s of every group:
    // every index of the state is then a constant, so that the compiler may
    // keep it in registers.
    template <class F, int... S>
    static void each_section(F f, std::integer_sequence<int, S...>) {
        (f(std::integral_constant<int, S>()), ...);
    }
    template <class F>
    static void each_section(F f) {
        each_section(f, std::make_integer_sequence<int, 2 * kGroups>());
    }

    // Whether section s has a sample at step t, and which of group K's do.
    static constexpr bool works(int s, int t) { return s < kSections && t - s >= 0 && t - s < N; }
    template <int K, int T>
    static constexpr int working() {
        return T < 0 ? 3 : works(2 * K, T) | works(2 * K + 1, T) << 1;
    }

    // Group K at step t (T = t where some section of the chain has no sample
    // at t, else -1); out[0] and out[1] receive each cascade's outputs.
    template <int K, int T>
    void group(int t, double (*out)[2][N]) {
        constexpr int w = working<K, T>();
        if constexpr (w != 0) {
            // The first section's input is the block's sample; the others'
            // the output of the section before.
            const Quad before =
                K == 0 ? Quad{0.0, 0.0, in_[0][t < N ? t : N - 1], in_[1][t < N ? t : N - 1]}
                       : y_[K > 0 ? K - 1 : 0][0];
            const Quad own = y_[K][0];
            const Quad x0 = keep<w>(Quad{before[2], before[3], own[0], own[1]}, x_[K][0]);
            const Quad x1 = keep<w>(x_[K][0], x_[K][1]);
            const Quad x2 = keep<w>(x_[K][1], x_[K][2]);
            const Quad *c = coef_[K];
            const Quad y =
                keep<w>((c[0] * x0 + c[1] * x1) + c[2] * x2 - (c[3] * y_[K][0] + c[4] * y_[K][1]),
                        y_[K][0]);
            x_[K][2] = x2;
            x_[K][1] = x1;
            x_[K][0] = x0;
            y_[K][1] = keep<w>(y_[K][0], y_[K][1]);
            y_[K][0] = y;
            store<K, kFirst - 1, w>(out[0], y, t);
            store<K, kSections - 1, w>(out[1], y, t);
        }
    }
    // Section S's output at step t, if S is in group K and works.
    template <int K, int S, int W>
    static void store(double (*out)[N], Quad y, int t) {
        constexpr int j = S - 2 * K;
        if constexpr ((j == 0 || j == 1) && (W & (1 << (j & 1)))) {
            out[0][t - S] = y[2 * j];
            out[1][t - S] = y[2 * j + 1];
        }
    }
    // The groups of step t, from the last: each reads its predecessor's output
    // before the predecessor replaces it.
    template <int K, int T>
    void groups(int t, double (*out)[2][N]) {
        if constexpr (K >= 0) {
            group<K, T>(t, out);
            groups<K - 1, T>(t, out);
        }
    }
    template <int T, int End>
    void edge_steps(double (*out)[2][N]) {
        if constexpr (T < End) {
            groups<kGroups - 1, T>(T, out);
            edge_steps<T + 1, End>(out);
        }
    }

  public:
    Wavefront(const double (*sos1)[6], const double (*state1)[4], const double (*sos2)[6],
              const double (*state2)[4], const double (*indata)[N])
        : in_(indata) {
        each_section([&](auto section) {
            constexpr int s = section, k = s / 2, j = s % 2;
            constexpr bool real = s < kSections;
            const double *sos = s < kFirst ? sos1[s] : sos2[s - kFirst];
            const double *in = real ? row(s, 0, state1, state2) : nullptr;
            const double *out = real ? row(s, 1, state1, state2) : nullptr;
            const int column[5] = {0, 1, 2, 4, 5};
            for (int i = 0; i < 5; ++i)
                for (int c = 0; c < 2; ++c) coef_[k][i][2 * j + c] = real ? sos[column[i]] : 0.0;
            for (int c = 0; c < 2; ++c) {
                x_[k][0][2 * j + c] = real ? in[2 * c + 1] : 0.0;
                x_[k][1][2 * j + c] = real ? in[2 * c] : 0.0;
                x_[k][2][2 * j + c] = 0.0;  // filled before it is read
                y_[k][0][2 * j + c] = real ? out[2 * c + 1] : 0.0;
                y_[k][1][2 * j + c] = real ? out[2 * c] : 0.0;
            }
        });
    }
    void run(double *const *out1, double *const *out2) {
        // The outputs go first to an array of this function's own, which
        // (unlike the caller's) cannot overlap the state.
        double out[2][2][N];
        // The first steps fill the wavefront and the last ones drain it; in
        // the steps between, every section works.
        constexpr int fill_end = 2 * kGroups - 1;
        constexpr int drain_begin = N > fill_end ? N : fill_end;
        edge_steps<0, fill_end>(out);
        for (int t = fill_end; t < N; ++t) groups<kGroups - 1, -1>(t, out);
        edge_steps<drain_begin, N + kSections - 1>(out);
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < N; ++n) {
                out1[c][n] = out[0][c][n];
                out2[c][n] = out[1][c][n];
            }
    }
    void save(double (*state1)[4], double (*state2)[4]) const {
        each_section([&](auto section) {
            constexpr int s = section, k = s / 2, j = s % 2;
            if constexpr (s < kSections) {
                double *out = row(s, 1, state1, state2);
                for (int c = 0; c < 2; ++c) {
                    out[2 * c] = y_[k][1][2 * j + c];
                    out[2 * c + 1] = y_[k][0][2 * j + c];
                }
                if constexpr (s == 0 || s == kFirst) {
                    double *in = row(s, 0, state1, state2);
                    for (int c = 0; c < 2; ++c) {
                        in[2 * c] = x_[k][1][2 * j + c];
                        in[2 * c + 1] = x_[k][0][2 * j + c];
                    }
                }
            }
        });
    }
};

}  // namespace

template <int N, int Rows1, int Rows2>
void filter_chain_wide(const double (*sos1)[6], double (*state1)[4], const double (*sos2)[6],
                       double (*state2)[4], const double (*indata)[N], double *const *out1,
                       double *const *out2) {
    Wavefront<N, Rows1, Rows2> w(sos1, state1, sos2, state2, indata);
    w.run(out1, out2);
    w.save(state1, state2);
}

template void filter_chain_wide<ALG_BLOCK, 9, 2>(const double (*)[6], double (*)[4],
                                                 const double (*)[6], double (*)[4],
                                                 const double (*)[ALG_BLOCK], double *const *,
                                                 double *const *);
}  // namespace dsp
}  // namespace alg

#endif
