// The Hamming window of the sleep spectral step: the same six-decimal values as
// the band spectrum's window, in a table of its own that is never written.
#include "alg_algorithm.h"

extern "C" const double window_s[ALG_SLEEP_WINDOW] = {
#include "dsp/hamming512.inc"
};
static_assert(sizeof window_s == 4096, "window_s layout");
