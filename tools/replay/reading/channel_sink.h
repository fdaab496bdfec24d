// Where a reader puts the samples it reads: each channel at its source rate, one sample at a
// time, unusable ones included (the streaming stage fills their gaps and resamples).
#ifndef REPLAY_READING_CHANNEL_SINK_H
#define REPLAY_READING_CHANNEL_SINK_H

#include <functional>

namespace replay {

// Called with the share of the recording processed so far (0..1).
using Progress = std::function<void(double)>;

class ChannelSink {
  public:
    virtual ~ChannelSink() = default;
    // Before the first sample: the source rate of each channel.
    virtual void start(double rate0, double rate1) = 0;
    // False when v is unusable and its run is longer than the gaps the sink fills.
    virtual bool add(int channel, double v) = 0;
};

}  // namespace replay

#endif
