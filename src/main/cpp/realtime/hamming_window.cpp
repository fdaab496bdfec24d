// The symmetric 512-point Hamming window of the band spectrum, each value
// rounded to six decimals. The rounded values are part of every spectrum's last
// bits, so they are stored rather than computed (a test checks each against the
// formula).
#include "alg_algorithm.h"

extern "C" {
double window[ALG_WINDOW] = {
#include "dsp/hamming512.inc"
};
}  // extern "C"
