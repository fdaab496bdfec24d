// Gap filling, resampling and pairing of the channels as the samples arrive.
#include "streaming/stream.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "reading/input_options.h"

namespace replay {

bool GapFiller::add(double v, std::vector<double> &out) {
    ++size_;
    if (!usable_sample(v)) return ++run_ <= max_gap_;
    if (run_ > 0) fill(any_ ? last_ : v, v, out);  // before the first: the nearest
    out.push_back(v);
    last_ = v;
    any_ = true;
    return true;
}

bool GapFiller::finish(std::vector<double> &out) {
    if (!any_) return false;
    if (run_ > 0) fill(last_, last_, out);  // after the last: the nearest
    return true;
}

void GapFiller::fill(double left, double right, std::vector<double> &out) {
    const double steps = static_cast<double>(run_ + 1);
    for (long i = 1; i <= run_; ++i)
        out.push_back(left + (right - left) * (static_cast<double>(i) / steps));
    filled_ += static_cast<std::size_t>(run_);
    run_ = 0;
}

namespace {

constexpr std::size_t kOutPiece = 4096;

}  // namespace

Resampler::Resampler(double rate) : rate_(rate) {
    if (rate_ == kRate) return;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t err = nullptr;
    soxr_ = soxr_create(rate_, kRate, 1, &err, &io, &quality, nullptr);
    if (err) throw Error(std::string("resampling failed: ") + err);
}

Resampler::~Resampler() {
    if (soxr_) soxr_delete(soxr_);
}

// Keeps no more than the one-call length of the input so far: floor(n * 250 / rate + 0.5).
void Resampler::take(std::vector<double> &out, const double *buf, std::size_t n) {
    const double limit = std::floor(static_cast<double>(in_) * kRate / rate_ + 0.5);
    const std::size_t room =
        limit > static_cast<double>(out_) ? static_cast<std::size_t>(limit) - out_ : 0;
    n = std::min(n, room);
    out.insert(out.end(), buf, buf + n);
    out_ += n;
}

void Resampler::add(const double *in, std::size_t n, std::vector<double> &out) {
    if (n == 0) return;  // (no input at all would tell libsoxr the input has ended)
    if (!soxr_) {
        out.insert(out.end(), in, in + n);
        return;
    }
    double buf[kOutPiece];
    for (;;) {
        std::size_t used = 0, made = 0;
        soxr_error_t err = soxr_process(soxr_, in, n, &used, buf, kOutPiece, &made);
        if (err) throw Error(std::string("resampling failed: ") + err);
        in += used;
        n -= used;
        in_ += used;
        take(out, buf, made);
        if (n == 0 && made < kOutPiece) return;
    }
}

void Resampler::finish(std::vector<double> &out) {
    if (!soxr_) return;
    double buf[kOutPiece];
    for (;;) {
        std::size_t made = 0;
        soxr_error_t err = soxr_process(soxr_, nullptr, 0, nullptr, buf, kOutPiece, &made);
        if (err) throw Error(std::string("resampling failed: ") + err);
        if (made == 0) return;
        take(out, buf, made);
    }
}

ChannelStream::ChannelStream(const std::string &path, long fill_gaps, SampleSink &sink)
    : path_(path), sink_(sink), channel_{Channel(fill_gaps), Channel(fill_gaps)} {}

ChannelStream::~ChannelStream() = default;

void ChannelStream::start(double rate0, double rate1) {
    channel_[0].resampler.reset(new Resampler(rate0));
    channel_[1].resampler.reset(new Resampler(rate1));
}

void ChannelStream::pass(Channel &ch) {
    ch.resampler->add(ch.filled.data(), ch.filled.size(), ch.resampled);
    ch.filled.clear();
    hand_on();
}

void ChannelStream::hand_on() {
    Channel &a = channel_[0], &b = channel_[1];
    std::size_t n = std::min(a.resampled.size() - a.handed, b.resampled.size() - b.handed);
    if (n == 0) return;
    if (n > kMaxSamples - handed_) throw too_long(path_);
    sink_.add(a.resampled.data() + a.handed, b.resampled.data() + b.handed, n);
    handed_ += n;
    for (Channel &ch : channel_) {
        ch.handed += n;
        // What was handed on leaves the front once it is half of what is kept, so each sample
        // moves at most once on average, however far one channel runs ahead.
        if (2 * ch.handed >= ch.resampled.size()) {
            ch.resampled.erase(ch.resampled.begin(),
                               ch.resampled.begin() + static_cast<std::ptrdiff_t>(ch.handed));
            ch.handed = 0;
        }
    }
}

void ChannelStream::finish(Recording &rec) {
    bool usable = true;
    for (Channel &ch : channel_) {
        usable = ch.gaps.finish(ch.filled) && usable;
        rec.filled += ch.gaps.filled();
    }
    rec.source_samples = usable ? std::min(size(0), size(1)) : 0;
    if (usable)
        for (Channel &ch : channel_) {
            ch.resampler->add(ch.filled.data(), ch.filled.size(), ch.resampled);
            ch.filled.clear();
            ch.resampler->finish(ch.resampled);
        }
    hand_on();
    rec.replayed = handed_;
}

}  // namespace replay
