// The biquad cascade in direct form I, for any block length N (29 samples for
// the real-time analysis, 16 for the sleep detector), on one channel or on
// both channels of a block side by side.
#ifndef ALG_DSP_SOSFILT_H
#define ALG_DSP_SOSFILT_H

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

// Both channels of a block through the Rows - 1 sections of sos, carrying the
// state in state (Rows rows; columns 2c, 2c+1 hold channel c's older and newer
// sample). The channels run side by side: each value is computed as sosfilt_block
// computes it.
template <int N, int Rows>
void filter_two_channels(const double (*sos)[6], double (*state)[4], const double (*indata)[N],
                         double (*outdata)[N]) {
    constexpr int sections = Rows - 1;
    double Y[Rows][2][N + 2];  // signal, channel, sample
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < N; ++n) Y[0][c][n + 2] = indata[c][n];
        for (int r = 0; r < Rows; ++r) {
            Y[r][c][0] = state[r][2 * c];
            Y[r][c][1] = state[r][2 * c + 1];
        }
    }
    for (int n = 0; n < N; ++n)
        for (int s = 0; s < sections; ++s)
            for (int c = 0; c < 2; ++c)
                Y[s + 1][c][n + 2] = section_output(sos[s], Y[s][c], Y[s + 1][c], n);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < N; ++n) outdata[c][n] = Y[sections][c][n + 2];
        for (int r = 0; r < Rows; ++r) {
            state[r][2 * c] = Y[r][c][N];
            state[r][2 * c + 1] = Y[r][c][N + 1];
        }
    }
}

}  // namespace alg

#endif
