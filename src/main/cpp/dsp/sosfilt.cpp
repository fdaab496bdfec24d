// The exported block filters: the one cascade at the real-time block length
// (29 samples) and at the sleep detector's (16).
#include "dsp/sosfilt.h"

#include "alg_algorithm.h"

extern "C" void sosfilt(const double (*sos)[6], const double *indata, double (*Y)[ALG_BLOCK + 2],
                        const double (*zf)[2], int section) noexcept {
    alg::sosfilt_block<ALG_BLOCK>(sos, indata, Y, zf, section);
}

extern "C" void sosfilt_s(const double (*sos)[6], const double *indata,
                          double (*Y)[ALG_SLEEP_BLOCK + 2], const double (*zf)[2],
                          int section) noexcept {
    alg::sosfilt_block<ALG_SLEEP_BLOCK>(sos, indata, Y, zf, section);
}
