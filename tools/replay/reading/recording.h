// A recording as the replay sees it: two channels of microvolts at 250 Hz.
#ifndef REPLAY_READING_RECORDING_H
#define REPLAY_READING_RECORDING_H

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace replay {

constexpr double kRate = 250.0;  // the headband's sample rate, samples per second

// Source rates accepted: below 64 Hz the bands the library analyses (up to gamma) are not
// in the recording; above 100 kHz the file is no EEG recording.
constexpr double kMinRate = 64.0;
constexpr double kMaxRate = 100000.0;

// Frame log layouts of the headband.
enum class Layout { main, rv7345 };
inline const char *layout_name(Layout l) { return l == Layout::main ? "main" : "rv7345"; }

// The headband sends a time marker every 4 s: one per this many samples.
constexpr long kMarkerInterval = 1000;

// Counts gathered while decoding a frame log.
struct FrameStats {
    long frames = 0;           // frame lines decoded
    long rejected = 0;         // lines the decoder rejected (length byte disagrees)
    long time_markers = 0;     // frames that carried a time marker
    long leadoff[2] = {0, 0};  // samples with the lead-off flag set, per channel
};

struct Recording {
    std::string path;
    std::string name;    // file name without its folder
    std::string format;  // "EDF+", "BDF", "CSV", "frames main", ...
    std::string labels[2];
    double source_rate = kRate;         // before resampling
    bool rate_from_time = false;        // source_rate derived from the file's time column
    std::size_t source_samples = 0;     // per channel, before resampling
    std::size_t filled = 0;             // missing or unusable samples filled (both channels)
    std::vector<std::string> warnings;  // said once on standard error, listed in the JSON
    double start_time = std::nan("");   // of the first sample, seconds since 1970; NaN: unknown
    bool from_frames = false;
    FrameStats frames;
    std::size_t replayed = 0;  // per channel at kRate

    std::size_t length() const { return replayed; }
};

// A sample the library can analyse: finite and within +-1 V (larger values are glitches
// of the export, and their squares overflow).
constexpr double kMaxMicrovolts = 1e6;
inline bool usable_sample(double microvolts) { return std::fabs(microvolts) <= kMaxMicrovolts; }

// Longest recording replayed, in samples per channel at 250 Hz: a week, the same for every
// format and source rate; the reports keep about 40 bytes of every window (300 kB an hour).
constexpr std::size_t kMaxSamples = 7u * 24u * 3600u * 250u;

// One clear message for the user; the tool prints it and exits with status 2.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace replay

#endif
