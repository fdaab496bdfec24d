// Reading recordings: frame logs, CSV of microvolts, EDF/EDF+/BDF.
#ifndef REPLAY_INPUT_H
#define REPLAY_INPUT_H

#include <string>
#include <vector>

#include "recording.h"

namespace replay {

struct InputOptions {
    Layout layout = Layout::main;  // of frame logs
    std::string channels[2];       // labels or column names; empty: the default frontal pair
    double rate = kRate;           // of CSV input
    std::string format;            // "frames", "csv", "edf"; empty: detect
};

// Reads any supported file into microvolts at 250 Hz. Throws Error.
Recording read_recording(const std::string &path, const InputOptions &options);

Recording read_frame_log(const std::string &path, Layout layout);
Recording read_csv(const std::string &path, const InputOptions &options);
Recording read_edf(const std::string &path, const InputOptions &options);

// Channel pairs tried, in this order, when no --channels is given.
extern const char *const kDefaultPairs[][2];
extern const int kDefaultPairCount;

// Index of the label matching `wanted` (case-insensitive, surrounding spaces
// ignored; failing that, trailing dots of the label ignored), or -1.
int find_label(const std::vector<std::string> &labels, const std::string &wanted);

// Picks the two channels: the named ones, else the first default pair present.
// Throws Error naming the missing label.
void choose_channels(const std::vector<std::string> &labels, const InputOptions &options,
                     const std::string &path, int chosen[2]);

// Band-limited resampling of one channel to 250 Hz (identity at 250 Hz).
std::vector<double> resample_to_rate(const std::vector<double> &in, double from_rate);

// Largest recording accepted, in samples per channel (a day at 250 Hz).
constexpr std::size_t kMaxSamples = 24u * 3600u * 250u;

}  // namespace replay

#endif
