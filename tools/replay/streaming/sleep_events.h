// The sleep detector's events during a replay, read from its exported state after every
// sleep block: the spindles it accepted, where its search began, the sleep point.
#ifndef REPLAY_STREAMING_SLEEP_EVENTS_H
#define REPLAY_STREAMING_SLEEP_EVENTS_H

#include <string>
#include <vector>

namespace replay {

// Times are samples at 250 Hz since the start of the recording (the detector's clock).
struct Spindle {
    int start, end;
};

struct SleepEvents {
    std::vector<Spindle> spindles;  // accepted, in order
    int search_from = 0;      // end of the block at which the first spectral test fired; 0: never
    std::string search_test;  // the test that fired: "stability", "downtrend" or both
    int fed = 0;              // samples fed to the detector
    int candidate = 0;        // start of the candidate after the last block read, 0: none

    // Reads the detector's state after sleep_detect has taken one block.
    void after_block();
    // Accepted spindles per minute of search; 0 before the search began.
    double per_minute() const;
};

}  // namespace replay

#endif
