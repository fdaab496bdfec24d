// The symmetric 512-point Hamming window of the band spectrum, each value
// rounded to six decimals. The rounded values are part of every spectrum's last
// bits, so they are stored rather than computed (a test checks each against the
// formula).
#include <cstring>

#include "alg_algorithm.h"
#include "dsp/spectrum.h"
#include "realtime/realtime_internal.h"

extern "C" {
// Exported writable, as callers know it; reset_window puts the stored values back.
double window[ALG_WINDOW] = {
#include "dsp/hamming512.inc"
};
}  // extern "C"
static_assert(sizeof window == 4096, "window layout");

void alg::reset_window() { std::memcpy(window, alg::dsp::kHamming512, sizeof window); }
