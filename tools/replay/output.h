// Files written after a replay: the per-window CSV, the JSON report, the chart.
#ifndef REPLAY_OUTPUT_H
#define REPLAY_OUTPUT_H

#include <string>
#include <vector>

#include "analysis.h"
#include "recording.h"

namespace replay {

struct Replayed {
    Recording rec;
    Analysis analysis;
};

// One row per evaluated window: time, both quality codes, isValid, the six
// indices, the ten energies.
void write_windows_csv(const Replayed &r, const std::string &path);

// Every recording's input, windows and report in one document; a number that
// is not finite is written as null.
void write_json(const std::vector<Replayed> &all, const std::string &device,
                const std::string &path);

constexpr int kChartWidth = 1200;
constexpr int kChartHeight = 800;

// Indices over time with bad-signal windows shaded, the relative alpha, beta
// and theta powers, and the sleep point; PNG or SVG by the file's extension.
void write_chart(const Replayed &r, const std::string &path);

// Frees the font caches that drawing text filled (before the tool exits).
void release_chart_fonts();

// The path of one recording's output: `base` for a single recording, else
// `base` with "-STEM" inserted before its extension.
std::string output_path(const std::string &base, const Recording &rec, std::size_t count);

}  // namespace replay

#endif
