// The biquad cascade in direct form I, for any block length N (29 samples for
// the real-time analysis, 16 for the sleep detector).
#ifndef ALG_SOSFILT_H
#define ALG_SOSFILT_H

namespace alg {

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
    for (int n = 0; n < N; ++n) {
        for (int s = 0; s < section; ++s) {
            const double b0 = sos[s][0], b1 = sos[s][1], b2 = sos[s][2];
            const double a1 = sos[s][4], a2 = sos[s][5];
            Y[s + 1][n + 2] = (b0 * Y[s][n + 2] + b1 * Y[s][n + 1]) + b2 * Y[s][n] -
                              (a1 * Y[s + 1][n + 1] + a2 * Y[s + 1][n]);
        }
    }
}

}  // namespace alg

#endif
