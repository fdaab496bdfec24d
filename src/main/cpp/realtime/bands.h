// The ten bands of the real-time analysis by name: the rows of band_range and
// of every [band][channel] array of band powers (struct_cfg's power_relative
// and power_absolute, alg_spectrum's outputs). Rows 3, 7 and 9 bear the names
// that energyName gives their energies.
#ifndef ALG_REALTIME_BANDS_H
#define ALG_REALTIME_BANDS_H

#include "alg_algorithm.h"

namespace alg {

enum Band : int {
    kDelta,       // 1-4 Hz
    kTheta,       // 4-8 Hz
    kAlpha,       // 8-13 Hz
    kLowBeta,     // 8-10 Hz
    kBand10To13,  // 10-13 Hz
    kBand13To15,  // 13-15 Hz
    kBeta,        // 13-37 Hz
    kHiBeta,      // 20-37 Hz
    kGamma,       // 37-45 Hz
    kAcBeta,      // 13-22 Hz
    kBandCount
};
static_assert(kBandCount == ALG_BANDS, "a name for every band");

}  // namespace alg

#endif
