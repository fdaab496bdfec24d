// The sleep detector's events during a replay, read from its exported state after every
// sleep block: the spindles it accepted, where its search began, the sleep point.
#ifndef REPLAY_STREAMING_SLEEP_EVENTS_H
#define REPLAY_STREAMING_SLEEP_EVENTS_H

#include <string>
#include <vector>

namespace replay {

// What a detection's own 11-15 Hz signal (the detector's band-passed feature channel over
// [start, end)) shows. Frequency: the sign changes between consecutive samples (a sample of
// 0 counts as positive), halved, per second of the spindle; for a steady sine it lies within
// 1 / (2 duration) Hz of the sine's frequency.
struct SpindleProperties {
    double duration_s = 0;
    double peak_to_peak = 0, rms = 0;  // microvolts
    double frequency = 0;              // Hz
};

// Times are samples at 250 Hz since the start of the recording (the detector's clock).
struct Spindle {
    Spindle() = default;
    Spindle(int from, int to, const SpindleProperties &p = {})
        : start(from), end(to), properties(p) {}
    int start = 0, end = 0;
    SpindleProperties properties;
};

// The properties of `n` samples of the band-passed signal at 250 Hz.
SpindleProperties properties_of(const double *band, std::size_t n);

struct SleepEvents {
    std::vector<Spindle> spindles;  // accepted, in order
    int search_from = 0;      // end of the block at which the first spectral test fired; 0: never
    std::string search_test;  // the test that fired: "stability", "downtrend" or both
    int fed = 0;              // samples fed to the detector
    int candidate = 0;        // start of the candidate after the last block read, 0: none
    // A research setting, not the app's behaviour: spindles are looked for from the first
    // block at which the detector's spindle baseline comes from this recording, instead of
    // from the first spectral test. The tool starts the detector's count itself.
    bool from_baseline = false;

    // Reads the detector's state after sleep_detect has taken one block.
    void after_block();
    // Accepted spindles per minute of search; 0 before the search began.
    double per_minute() const;

  private:
    void start_from_baseline();
    std::vector<double> band_;  // the open candidate's band-passed samples, bounded
};

// The search_test of a search started from the baseline.
extern const char kBaselineSearch[];

}  // namespace replay

#endif
