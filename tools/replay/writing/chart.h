// The chart of a replay: indices, band powers and the sleep point over time.
#ifndef REPLAY_WRITING_CHART_H
#define REPLAY_WRITING_CHART_H

#include <cstddef>
#include <string>

#include "scoring/replayed.h"

namespace replay {

constexpr int kChartWidth = 1200;
constexpr int kChartHeight = 800;
// Beyond this many windows a curve is drawn as its envelope: each pixel column's range.
constexpr std::size_t kEnvelopeWindows = 2000;

// Indices over time with bad-signal windows shaded, the relative alpha, beta and theta
// powers, and the sleep point; PNG or SVG by the extension of `name` (the file's final
// name), written to `path`. A study's `study_name` for the recording leads the title.
void write_chart(const Replayed &r, const std::string &name, const std::string &path,
                 const std::string &study_name = "");

// Time axis ticks for a recording of `seconds`: the unit ("s", "min", "h"), its length in
// seconds and the step between ticks in that unit; 5 to 10 ticks from 0.
struct TimeTicks {
    const char *unit;
    double unit_seconds, step;
};
TimeTicks time_ticks(double seconds);

// Frees the font caches that drawing text filled (before the tool exits).
void release_chart_fonts();

}  // namespace replay

#endif
