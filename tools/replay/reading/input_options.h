// What the user says of an input, the checks of those options, and the messages the readers
// share.
#ifndef REPLAY_READING_INPUT_OPTIONS_H
#define REPLAY_READING_INPUT_OPTIONS_H

#include <optional>
#include <string>

#include "reading/recording.h"

namespace replay {

struct InputOptions {
    std::optional<Layout> layout;  // of frame logs; empty: from the log's header, else main
    std::string channels[2];       // labels or column names; empty: the default frontal pair
    double rate = 0;               // of CSV input; 0: from its time column, else kRate
    std::string format;            // "frames", "csv", "edf"; empty: detect
    long fill_gaps = 0;            // longest run of unusable samples filled; 0: none
    std::string stream;            // of XDF files: the stream's name; empty: the first EEG one
};

// Longest gap --fill-gaps accepts, in samples (a second at the highest accepted rate).
constexpr long kMaxFillGap = 100000;

// A rate as people write it ("%.6g").
std::string rate_text(double rate);

// Throws Error unless kMinRate <= rate <= kMaxRate; `what` names the rate's source.
void check_rate(double rate, const std::string &what);

// The message for a gap that cannot be filled, at `where` (a line and column, a record).
std::string gap_error(const std::string &path, const std::string &where, long max_gap);

// Throws Error when the recording has no samples, or too few to give one at 250 Hz.
void check_length(const Recording &rec);

// The error for a recording longer than kMaxSamples at 250 Hz.
Error too_long(const std::string &path);

// The file name of a path, without its folder.
std::string file_name(const std::string &path);

}  // namespace replay

#endif
