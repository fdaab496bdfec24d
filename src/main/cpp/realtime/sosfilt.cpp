/*
 * Gives C callers the biquad cascade at block length ALG_BLOCK.
 */
#include "dsp/sosfilt.h"
#include "alg_algorithm.h"

extern "C" void sosfilt(const double (*sos)[6], const double *indata, double (*Y)[31],
                        const double (*zf)[2], int section) noexcept {
    // Y's rows hold N + 2 values, so ALG_BLOCK must be 29.
    alg::sosfilt_block<ALG_BLOCK>(sos, indata, Y, zf, section);
}
