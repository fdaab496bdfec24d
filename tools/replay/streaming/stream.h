// The replay as a stream: the samples as a reader gives them, their gaps filled, resampled
// to 250 Hz and handed on with both channels in step, in fixed-size pieces whatever the
// recording's length.
#ifndef REPLAY_STREAMING_STREAM_H
#define REPLAY_STREAMING_STREAM_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reading/channel_sink.h"
#include "reading/recording.h"

struct soxr;

namespace replay {

// Receives a recording at 250 Hz, both channels in step.
class SampleSink {
  public:
    virtual ~SampleSink() = default;
    virtual void add(const double *fp7, const double *fp8, std::size_t n) = 0;
};

// One channel's samples as read. Usable ones pass on at once; a run of unusable ones is
// held and filled by linear interpolation between its neighbours (the nearest one at either
// end) when the run is at most `max_gap` samples long.
class GapFiller {
  public:
    explicit GapFiller(long max_gap) : max_gap_(max_gap) {}
    // Appends what is ready to `out`. False when v is unusable and its run has grown longer
    // than max_gap.
    bool add(double v, std::vector<double> &out);
    // Fills a gap at the end; false when not one sample was usable.
    bool finish(std::vector<double> &out);
    std::size_t size() const { return size_; }
    std::size_t filled() const { return filled_; }

  private:
    void fill(double left, double right, std::vector<double> &out);
    long max_gap_;
    long run_ = 0;
    std::size_t size_ = 0, filled_ = 0;
    bool any_ = false;
    double last_ = 0;
};

// Band-limited resampling of one channel to 250 Hz (identity at 250 Hz) in pieces of any
// size: the samples, and their number floor(n * 250 / rate + 0.5) for n samples in, are
// those one call over the whole channel gives.
class Resampler {
  public:
    explicit Resampler(double rate);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    void add(const double *in, std::size_t n, std::vector<double> &out);
    // The rest, after the last add.
    void finish(std::vector<double> &out);

  private:
    void take(std::vector<double> &out, const double *buf, std::size_t n);
    ::soxr *soxr_ = nullptr;
    double rate_;
    std::size_t in_ = 0, out_ = 0;
};

// Both channels from a reader to a sink: each channel's gaps filled and resampled from its
// own rate, then handed on in step (the shorter channel sets the length). Refuses, naming
// `path`, a recording longer than kMaxSamples at 250 Hz.
class ChannelStream final : public ChannelSink {
  public:
    ChannelStream(const std::string &path, long fill_gaps, SampleSink &sink);
    ~ChannelStream() override;
    void start(double rate0, double rate1) override;
    bool add(int channel, double v) override {
        Channel &ch = channel_[channel];
        bool ok = ch.gaps.add(v, ch.filled);
        if (ch.filled.size() >= kPiece) pass(ch);
        return ok;
    }
    // Samples read from channel c so far.
    std::size_t size(int c) const { return channel_[c].gaps.size(); }
    // After the last sample: sets rec's source_samples, filled and length.
    void finish(Recording &rec);

  private:
    static constexpr std::size_t kPiece = 4096;
    struct Channel {
        explicit Channel(long max_gap) : gaps(max_gap) {}
        GapFiller gaps;
        std::unique_ptr<Resampler> resampler;
        std::vector<double> filled, resampled;
        std::size_t handed = 0;  // of resampled, already handed on
    };
    void pass(Channel &ch);
    void hand_on();
    std::string path_;
    SampleSink &sink_;
    Channel channel_[2];
    std::size_t handed_ = 0;
};

// Hands the samples to two sinks.
class TeeSink : public SampleSink {
  public:
    TeeSink(SampleSink &a, SampleSink *b) : a_(a), b_(b) {}
    void add(const double *fp7, const double *fp8, std::size_t n) override {
        a_.add(fp7, fp8, n);
        if (b_) b_->add(fp7, fp8, n);
    }

  private:
    SampleSink &a_;
    SampleSink *b_;
};

}  // namespace replay

#endif
