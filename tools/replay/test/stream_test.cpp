// The streaming resampler against one call of libsoxr over the whole channel: the same
// samples and the same number of them, floor(n * 250 / rate + 0.5), whatever the pieces; gap
// filling; the longest recording the stream passes on.
#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "streaming/stream.h"

namespace {

using namespace replay;

// One call over the whole channel, as a resampler that holds the recording does it.
std::vector<double> one_call(const std::vector<double> &in, double rate) {
    double length = std::floor(static_cast<double>(in.size()) * 250.0 / rate + 0.5);
    if (length < 1) return {};
    std::vector<double> out(static_cast<std::size_t>(length));
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t done = 0;
    EXPECT_EQ(soxr_oneshot(rate, 250.0, 1, in.data(), in.size(), nullptr, out.data(), out.size(),
                           &done, &io, &quality, nullptr),
              nullptr);
    EXPECT_EQ(done, out.size());
    return out;
}

std::vector<double> noise(std::size_t n, uint64_t seed) {
    std::vector<double> v(n);
    for (double &x : v) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        x = static_cast<double>(seed >> 11) * 0x1.0p-53 * 200.0 - 100.0;
    }
    return v;
}

TEST(Resampler, PiecesGiveTheOneCallSamplesAndLength) {
    const double rates[] = {64, 100, 199.9, 250, 256, 300, 512, 1000, 2000, 2048, 44100, 100000};
    const std::size_t lengths[] = {1, 2, 3, 7, 100, 1001, 65537};
    const std::size_t pieces[] = {1, 3, 29, 4096, 100000};
    for (double rate : rates)
        for (std::size_t n : lengths) {
            const std::vector<double> in = noise(n, static_cast<uint64_t>(rate * 7) + n);
            const std::vector<double> whole = rate == 250 ? in : one_call(in, rate);
            const double length = std::floor(static_cast<double>(n) * 250.0 / rate + 0.5);
            ASSERT_EQ(static_cast<double>(whole.size()), length) << rate << " Hz, " << n;
            for (std::size_t piece : pieces) {
                Resampler r(rate);
                std::vector<double> out;
                for (std::size_t at = 0; at < n; at += piece)
                    r.add(in.data() + at, std::min(piece, n - at), out);
                r.finish(out);
                ASSERT_EQ(out.size(), whole.size()) << rate << " Hz, " << n << " in " << piece;
                ASSERT_TRUE(out.empty() ||
                            std::memcmp(out.data(), whole.data(), out.size() * sizeof(double)) == 0)
                    << rate << " Hz, " << n << " in pieces of " << piece;
            }
        }
}

// Runs of unusable samples within the limit are filled between their neighbours, the
// nearest one at either end; a longer run is refused where it grows too long.
TEST(GapFiller, FillsRunsLinearlyAndRefusesLongerOnes) {
    const double x = std::nan("");
    struct Case {
        std::vector<double> in;
        long max_gap;
        std::vector<double> out;  // filled by hand
        std::size_t filled;
        bool usable;
    } cases[] = {
        {{1, x, x, 4}, 2, {1, 2, 3, 4}, 2, true},
        {{x, 5, 6}, 1, {5, 5, 6}, 1, true},
        {{2, 1e7, -1e7, x}, 3, {2, 2, 2, 2}, 3, true},  // beyond 1 V counts as unusable
        {{0, x, 8}, 1, {0, 4, 8}, 1, true},
        {{x, x}, 2, {}, 0, false},
        {{}, 0, {}, 0, false},
    };
    for (const Case &c : cases) {
        GapFiller g(c.max_gap);
        std::vector<double> out;
        for (double v : c.in) ASSERT_TRUE(g.add(v, out));
        EXPECT_EQ(g.finish(out), c.usable);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(g.filled(), c.filled);
    }
    GapFiller g(2);
    std::vector<double> out;
    EXPECT_TRUE(g.add(1, out));
    EXPECT_TRUE(g.add(x, out));
    EXPECT_TRUE(g.add(x, out));
    EXPECT_FALSE(g.add(x, out));
}

// Counts the samples that reach it.
struct CountingSink : SampleSink {
    std::size_t n = 0;
    void add(const double *, const double *, std::size_t k) override { n += k; }
};

// A week at 250 Hz is the longest recording: every sample of it passes, one more is refused
// naming the recording.
TEST(ChannelStream, AWeekPassesAndOneSampleMoreIsRefused) {
    const std::size_t week = 7u * 24 * 3600 * 250;
    for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(extra);
        CountingSink sink;
        ChannelStream stream("long.csv", 0, sink);
        stream.start(250, 250);
        for (std::size_t i = 0; i < week + extra; ++i) {
            stream.add(0, 1.0);
            stream.add(1, -1.0);
        }
        Recording rec;
        std::string refusal;
        try {
            stream.finish(rec);
        } catch (const Error &e) {
            refusal = e.what();
        }
        if (extra == 0) {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(rec.replayed, week);
            EXPECT_EQ(sink.n, week);
        } else {
            EXPECT_EQ(refusal,
                      "long.csv: recording too long to replay (the longest is a week at 250 Hz, "
                      "151200000 samples)");
        }
        EXPECT_LE(sink.n, week);  // never more than a week handed on
    }
}

}  // namespace
