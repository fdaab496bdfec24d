// The biquad cascade in direct form I, for any block length N (29 samples for
// the real-time analysis, 16 for the sleep detector), on one channel or on
// both channels of a block side by side.
#ifndef ALG_DSP_SOSFILT_H
#define ALG_DSP_SOSFILT_H

#include "dsp/avx2.h"
#include "dsp/avx512.h"
#include "dsp/filter_state.h"
#include "dsp/lanes.h"
#include "dsp/vector_width.h"

namespace alg {

// Output n of section `row` of sos from its input row x and its output row y,
// each of which holds the two samples before the block at elements 0 and 1.
inline double section_output(const double *row, const double *x, const double *y, int n) {
    const double b0 = row[0], b1 = row[1], b2 = row[2];
    const double a1 = row[4], a2 = row[5];
    return (b0 * x[n + 2] + b1 * x[n + 1]) + b2 * x[n] - (a1 * y[n + 1] + a2 * y[n]);
}

// Y has section+1 rows of N+2: elements 0 and 1 of row r are the two samples of
// signal r before the block (older first), then the block. Row 0 is the input,
// row `section` the output; elements N and N+1 of each row are its new state.
template <int N>
void sosfilt_block(const double (*sos)[6], const double *indata, double (*Y)[N + 2],
                   const double (*zf)[2], int section) {
    for (int n = 0; n < N; ++n) Y[0][n + 2] = indata[n];
    for (int r = 0; r <= section; ++r) {
        Y[r][0] = zf[r][0];
        Y[r][1] = zf[r][1];
    }
    for (int n = 0; n < N; ++n)
        for (int s = 0; s < section; ++s)
            Y[s + 1][n + 2] = section_output(sos[s], Y[s], Y[s + 1], n);
}

// The two channels of one sample side by side.
typedef Pair ChannelPair;

// One cascade of Rows - 1 sections for both channels while a block runs: its
// coefficients, each in both lanes (set up once per block rather than at every
// product), and for each of its Rows signals (the input, then each section's
// output) the older and the newer of its last two samples, in registers.
template <int Rows>
struct CascadeState {
    ChannelPair coef[Rows - 1][5];  // b0, b1, b2, a1, a2 of each section
    ChannelPair older[Rows], newer[Rows];

    // sos holds the sections' rows; state is a state of Rows rows
    // (dsp/filter_state.h).
    CascadeState(const double (*sos)[6], const double (*state)[kStateColumns]) {
        for (int s = 0; s < Rows - 1; ++s) {
            const int column[5] = {0, 1, 2, 4, 5};
            for (int k = 0; k < 5; ++k) {
                const double c = sos[s][column[k]];
                coef[s][k] = ChannelPair{c, c};
            }
        }
        for (int r = 0; r < Rows; ++r) {
            older[r] = ChannelPair{state[r][older_column(0)], state[r][older_column(1)]};
            newer[r] = ChannelPair{state[r][newer_column(0)], state[r][newer_column(1)]};
        }
    }
    void save(double (*state)[kStateColumns]) const {
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < 2; ++c) {
                state[r][older_column(c)] = older[r][c];
                state[r][newer_column(c)] = newer[r][c];
            }
    }
    // One sample of both channels through every section (section_output's
    // operations in its order); returns the last section's output.
    ChannelPair step(ChannelPair in) {
        ChannelPair x = in;
        for (int s = 0; s < Rows - 1; ++s) {
            const ChannelPair *c = coef[s];
            const ChannelPair y = (c[0] * x + c[1] * newer[s]) + c[2] * older[s] -
                                  (c[3] * newer[s + 1] + c[4] * older[s + 1]);
            older[s] = newer[s];
            newer[s] = x;
            x = y;
        }
        older[Rows - 1] = newer[Rows - 1];
        newer[Rows - 1] = x;
        return x;
    }
};

// Both channels of a block through the Rows - 1 sections of sos, carrying the
// state in state (its sizes are deduced from the arrays). Each value is
// computed as sosfilt_block computes it.
template <int N, int Rows>
void filter_two_channels(const double (*sos)[6], CascadeStateRows<Rows> &state,
                         const double (*indata)[N], double (*outdata)[N]) {
    CascadeState<Rows> z(sos, state);
    for (int n = 0; n < N; ++n) {
        const ChannelPair y = z.step(ChannelPair{indata[0][n], indata[1][n]});
        outdata[0][n] = y[0];
        outdata[1][n] = y[1];
    }
    z.save(state);
}

// filter_two_channels of the first cascade, then of the second on its output,
// in one pass with both states in registers; out1[c] and out2[c] receive
// channel c's outputs of each. The real-time block's chain runs on the 256- or
// 512-bit twin at those vector widths (same bits).
template <int N, int Rows1, int Rows2>
void filter_chain(const double (*sos1)[6], CascadeStateRows<Rows1> &state1, const double (*sos2)[6],
                  CascadeStateRows<Rows2> &state2, const double (*indata)[N], double *const *out1,
                  double *const *out2) {
    if constexpr (is_realtime_chain<N, Rows1, Rows2>()) {
        switch (dsp::vector_width()) {
            case dsp::VectorWidth::avx512:
                return dsp::filter_chain_wider(sos1, state1, sos2, state2, indata, out1, out2);
            case dsp::VectorWidth::avx2:
                return dsp::filter_chain_wide(sos1, state1, sos2, state2, indata, out1, out2);
            case dsp::VectorWidth::portable:
                break;
        }
    }
    CascadeState<Rows1> z1(sos1, state1);
    CascadeState<Rows2> z2(sos2, state2);
    for (int n = 0; n < N; ++n) {
        const ChannelPair y1 = z1.step(ChannelPair{indata[0][n], indata[1][n]});
        const ChannelPair y2 = z2.step(y1);
        out1[0][n] = y1[0];
        out1[1][n] = y1[1];
        out2[0][n] = y2[0];
        out2[1][n] = y2[1];
    }
    z1.save(state1);
    z2.save(state2);
}

}  // namespace alg

#endif
