// Internal pieces of the sleep spindle detector, shared by its sources, the
// tests and the benchmark.
#ifndef ALG_SLEEP_INTERNAL_H
#define ALG_SLEEP_INTERNAL_H

#include "alg_algorithm.h"

namespace alg {
namespace sleep {

constexpr int kBlock = ALG_SLEEP_BLOCK;             // samples per channel and block
constexpr int kWindow = ALG_SLEEP_WINDOW;           // samples kept per channel and filter
constexpr int kRmsCatch = ALG_SLEEP_RMS_BLOCKS;     // blocks of spindle measures (120 s)
constexpr int kPsdCatch = ALG_SLEEP_PSD_STEPS;      // spectral steps of band power history
constexpr int kPsdHalf = kPsdCatch / 2;             // the older and newer halves of that history
constexpr int kPsdMedCatch = ALG_SLEEP_PSD_MEDIAN;  // raw band means of the running median
constexpr int kStepBlocks = 16;                     // blocks between spectral steps
constexpr int kTestLag = 46080;                     // samples of 180 spectral steps of 256

// The mean 20-45 Hz power density of the newest 512 samples of channel 0's
// wide-band signal (steps 1 to 4 of the spectral step).
// Globals: reads g_data_filt1_s[0].
double band_mean();

// The rest of the spectral step for a band mean m: the high-frequency check,
// the running median, the history and its two tests.
// Globals: writes cfg_s's flags and hold-offs (m above the limit); reads and
// writes cfg_spindle's band-power history, psd_high, psd_std and the tests'
// results.
void spectral_update(double m);

// Every state of the detector as at load: filters, windows, flags, counters,
// the spindle record, its history and the clock all zero.
// Globals: writes cfg_s, cfg_spindle, the filter states, both windows and
// g_time_index.
void reset_detector();

}  // namespace sleep
}  // namespace alg

#endif
