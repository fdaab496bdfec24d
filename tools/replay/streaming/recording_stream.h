// A recording from a file or from memory through gap filling and resampling to a sink at
// 250 Hz.
#ifndef REPLAY_STREAMING_RECORDING_STREAM_H
#define REPLAY_STREAMING_RECORDING_STREAM_H

#include <cstddef>
#include <string>

#include "reading/input_options.h"
#include "streaming/stream.h"

namespace replay {

// Streams any supported file to `sink` as microvolts at 250 Hz and describes it in `rec`
// (path, name, format, labels, rates, counts, warnings); `progress` hears the share of the
// file read. Throws Error, also after some samples have gone to the sink.
void stream_recording(const std::string &path, const InputOptions &options, Recording &rec,
                      SampleSink &sink, const Progress &progress = nullptr);

// Two channels of microvolts at `rate`, exactly as a CSV of those numbers at that rate is
// read: gaps filled, resampled to 250 Hz. Throws Error, also for a rate outside kMinRate to
// kMaxRate (or not a number).
void stream_samples(const double *const channels[2], std::size_t n, double rate,
                    const InputOptions &options, Recording &rec, SampleSink &sink);

}  // namespace replay

#endif
