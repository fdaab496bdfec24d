// The brain-state indices of one evaluated window (internal).
#ifndef ALG_REALTIME_INDICES_H
#define ALG_REALTIME_INDICES_H

#include "alg_algorithm.h"

namespace alg {

// Fills the six indices and the band energies of `out` from relative (r) and
// absolute (a) band powers, [band][channel], and the channel correlation.
// A mindfulness value that is not finite becomes 0 and leaves the code 11
// (NaN) or 12 (infinite) in cfg.sqd_flag: [0] when the correlation is at
// fault, [1] when the focus index is.
// Globals: writes cfg.sqd_flag.
void brain_indices(const double (*r)[2], const double (*a)[2], double corr, algorithmTarget *out);

}  // namespace alg

#endif
