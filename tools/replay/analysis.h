// Driving the library over a recording as the application does, and the
// report made from the collected curves at the end.
#ifndef REPLAY_ANALYSIS_H
#define REPLAY_ANALYSIS_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording.h"

namespace replay {

constexpr int kBlock = 29;           // samples per channel of one real-time block
constexpr int kSleepBlock = 16;      // samples per channel of one sleep block
constexpr int kStretch = 512;        // samples per channel of one coherence stretch
constexpr double kMissing = 1000.0;  // marks a bad-signal window for the ratio analysis

enum Index { kMindfulness, kFocus, kEmotion, kStress, kFatigue, kRelax, kIndexCount };
extern const char *const kIndexNames[kIndexCount];
constexpr int kEnergyCount = 10;
extern const char *const kEnergyNames[kEnergyCount];  // Energy's fields, in its order

// One evaluated window (a block whose result had sqdValid 1).
struct Window {
    double time;  // seconds from the start to the end of the block
    int sqd[2];
    int is_valid;
    double index[kIndexCount];
    double energy[kEnergyCount];
};

struct ScoreCurve {
    std::vector<double> score;
    double mean, max;
    int rank;
};

struct Tbr {
    int index, nulllength, bn, dn;
    int sections[4];
    double max, min, base_high, base_low;
};

// Each optional item is empty when its curve is too short for it.
struct Report {
    std::size_t windows = 0, valid = 0;
    // quality[c][k]: windows whose channel c code was kQualityCodes[k]
    std::vector<std::array<std::size_t, 2>> quality;  // indexed like kQualityCodes
    std::optional<double> index_mean[kIndexCount];    // over the finite values
    std::optional<double> valid_relative[3];          // alpha, beta, theta over good windows
    std::optional<ScoreCurve> focus_score, stress_score, fatigue_score;
    std::optional<int> map_focus, map_stress, map_fatigue;
    std::optional<std::array<int, 5>> radar;
    std::optional<std::array<double, 4>> mindfulness;  // stability, potential, percent, score
    std::optional<std::array<double, 2>> focus_fit;    // intercept, slope per second
    std::optional<std::array<double, 5>> coherence;    // delta .. gamma
    std::size_t coherence_stretches = 0;
    std::optional<Tbr> tbr;
    std::optional<double> sleep_time;  // seconds
};

extern const int kQualityCodes[];
extern const int kQualityCodeCount;

struct Analysis {
    std::vector<Window> windows;
    int slot = -1;
    int sleep_point = 0;  // samples since the reset, 0: not found
    Report report;
};

// Called with the share of the recording processed so far (0..1).
using Progress = std::function<void(double)>;

// Puts the library's state (slots, real-time analysis, sleep detector) back as a new
// process has it, every slot free, and
// calls initAll: a replay after it gives what the first replay of a process gives.
void reset_library();

// initAll must have been called once; binds device_name to a slot with
// add_device and replays the recording through it.
Analysis analyse(const Recording &rec, const std::string &device_name,
                 const Progress &progress = nullptr);

}  // namespace replay

#endif
