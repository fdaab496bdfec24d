// Whole recordings in memory, for tests and fuzzers: the tool itself only streams.
#ifndef REPLAY_TEST_SUPPORT_WHOLE_RECORDING_H
#define REPLAY_TEST_SUPPORT_WHOLE_RECORDING_H

#include <cstddef>
#include <string>
#include <vector>

#include "reading/input_options.h"
#include "streaming/analysis.h"
#include "streaming/stream.h"

namespace replay {

// A recording with all its samples: microvolts at 250 Hz, row 0 FP7.
struct WholeRecording : Recording {
    std::vector<double> samples[2];
};

// Keeps the samples in rec.samples.
class CollectSink : public SampleSink {
  public:
    explicit CollectSink(WholeRecording &rec) : rec_(rec) {}
    void add(const double *fp7, const double *fp8, std::size_t n) override {
        rec_.samples[0].insert(rec_.samples[0].end(), fp7, fp7 + n);
        rec_.samples[1].insert(rec_.samples[1].end(), fp8, fp8 + n);
    }

  private:
    WholeRecording &rec_;
};

// The file read whole, as stream_recording reads it.
WholeRecording read_recording(const std::string &path, const InputOptions &options);

// Samples in memory read whole, as stream_samples reads them.
WholeRecording recording_of_samples(const double *const channels[2], std::size_t n, double rate,
                                    const InputOptions &options);

// The readers' fuzzers' check of a file: refused with a message, or read whole as a usable
// recording (finite samples, both channels of one length; aborts otherwise) and replayed,
// its first `replayed` samples per channel, through a library reset to its load-time state.
void read_and_replay_or_refuse(const std::string &path, const InputOptions &options,
                               std::size_t replayed);

// The analysis of a whole recording, every window kept.
Analysis analyse(const WholeRecording &rec, const std::string &device_name);

// Every window of a list, in order, in one array.
std::vector<Window> all_windows(const WindowList &windows);

// The frame log of a whole recording.
void write_frame_log(const WholeRecording &rec, Layout layout, const std::string &path);

}  // namespace replay

#endif
