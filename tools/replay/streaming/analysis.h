// Driving the library over a recording as the application does, and the
// report made from the collected curves at the end.
#ifndef REPLAY_STREAMING_ANALYSIS_H
#define REPLAY_STREAMING_ANALYSIS_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "alg_algorithm.h"
#include "reading/recording.h"
#include "streaming/sleep_events.h"
#include "streaming/stream.h"
#include "streaming/window.h"
#include "streaming/window_list.h"

namespace replay {

constexpr int kBlock = ALG_BLOCK;             // samples per channel of one real-time block
constexpr int kSleepBlock = ALG_SLEEP_BLOCK;  // samples per channel of one sleep block
constexpr int kStretch = ALG_WINDOW;          // samples per channel of one coherence stretch

// Receives each evaluated window as the analysis makes it (the per-window CSV writer).
class WindowSink {
  public:
    virtual ~WindowSink() = default;
    virtual void add(const Window &w) = 0;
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
    WindowList windows;  // kept on request (see Analyser)
    int slot = -1;
    int sleep_point = 0;  // samples since the reset, 0: not found
    SleepEvents sleep_events;
    Report report;
};

// Puts the library's state (slots, real-time analysis, sleep detector) back as a new
// process has it, every slot free, and
// calls initAll: a replay after it gives what the first replay of a process gives.
void reset_library();

// Replays a recording through the library as its samples arrive, as the application does:
// the device bound with add_device (initAll must have been called once), every 29-sample
// block to get_algorithm_result, every 16-sample block to sleep_detect after reset_sleep,
// every 512-sample stretch to get_alg_coherence; the reports at the end. It keeps what the
// reports need of each window (about 40 bytes); with keep_windows also every window and the
// score curves, for the JSON document and the chart: in an unnamed file in `scratch`, when
// given and its file system makes one, else in memory (see WindowList). Each window also goes
// to `windows`, when given, as it is made.
class Analyser : public SampleSink {
  public:
    Analyser(const std::string &device_name, bool keep_windows, WindowSink *windows = nullptr,
             const std::string &scratch = "");
    void add(const double *fp7, const double *fp8, std::size_t n) override;
    // Looks for spindles from the spindle baseline on (SleepEvents::from_baseline).
    void search_from_baseline() { a_.sleep_events.from_baseline = true; }
    // The reports, after the last sample.
    Analysis finish();

  private:
    void run_pending();
    void real_time_block();
    void coherence_stretch();
    static constexpr std::size_t kPending = 16384;  // samples gathered before the families run
    bool keep_windows_;
    WindowSink *windows_;
    Analysis a_;
    std::size_t blocks_ = 0;
    std::vector<double> pending_[2];
    std::size_t at_block_ = 0, at_sleep_ = 0, at_stretch_ = 0;  // each family's next sample
    double block_[2 * kBlock];
    double sleep_[2][kSleepBlock];
    std::vector<double> stretch_;
    // Per window, what the reports use.
    std::vector<double> time_, focus_, stress_, fatigue_, mindfulness_;
    std::vector<char> valid_;
    // Sums in window order, for the means.
    double index_sum_[kIndexCount] = {}, relative_sum_[3] = {};
    std::size_t index_count_[kIndexCount] = {}, relative_count_[3] = {};
    std::array<double, 5> coherence_sum_{0, 0, 0, 0, 0};
};

}  // namespace replay

#endif
