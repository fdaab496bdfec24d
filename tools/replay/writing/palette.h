// The colours of the curves, the same in the chart, the HTML page and Python's plot.
#ifndef REPLAY_WRITING_PALETTE_H
#define REPLAY_WRITING_PALETTE_H

#include "streaming/analysis.h"

namespace replay {

struct Rgb {
    double r, g, b;
};

// In the order of kIndexNames.
constexpr Rgb kIndexColours[kIndexCount] = {{0.17, 0.63, 0.17}, {0.12, 0.47, 0.71},
                                            {0.58, 0.40, 0.74}, {0.84, 0.15, 0.16},
                                            {0.55, 0.34, 0.29}, {0.09, 0.75, 0.81}};
// The relative powers: alpha, beta, theta (the chart's), then delta and gamma.
constexpr Rgb kBandColours[5] = {{0.12, 0.47, 0.71},
                                 {1.00, 0.50, 0.05},
                                 {0.58, 0.40, 0.74},
                                 {0.17, 0.63, 0.17},
                                 {0.55, 0.34, 0.29}};

}  // namespace replay

#endif
