#include "writing/encode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg_algorithm.h"
#include "alg_numeric.h"
#include "writing/number.h"

namespace replay {

namespace {

int32_t held(double counts, int32_t lo, int32_t hi) {
    if (std::isnan(counts)) return 0;
    double r = alg::round_half_away(counts);
    if (r < lo) return lo;
    if (r > hi) return hi;
    return static_cast<int32_t>(r);
}

void put_byte(std::string &out, unsigned v) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[(v >> 4) & 0xF];
    out += kDigits[v & 0xF];
}

using Group = FrameLogWriter::Group;

std::string frame_text(int index, const std::vector<Group> &groups, Layout layout) {
    int group_bytes = layout == Layout::main ? 8 : 6;
    std::string out;
    put_byte(out, static_cast<unsigned>(index & 0xFF));
    put_byte(out, static_cast<unsigned>(group_bytes * static_cast<int>(groups.size()) + 3));
    int sample_bytes = layout == Layout::main ? 3 : 2;
    for (const Group &g : groups) {
        put_byte(out, g.marker ? 0x80u : 0x00u);
        put_byte(out, 0x00u);
        if (g.marker) {  // counter, least significant byte first
            for (int b = 0; b < group_bytes - 2; ++b)
                put_byte(out, static_cast<unsigned>((g.value[0] >> (8 * b)) & 0xFF));
        } else {  // each channel most significant byte first
            for (int c = 0; c < 2; ++c)
                for (int b = sample_bytes - 1; b >= 0; --b)
                    put_byte(out, static_cast<unsigned>((g.value[c] >> (8 * b)) & 0xFF));
        }
    }
    put_byte(out, 0x00u);  // closing byte
    return out;
}

}  // namespace

int32_t main_count(double microvolts) {
    return held(microvolts / alg_main_microvolts_per_count(), -8388608, 8388607);
}

int32_t rv7345_count(double microvolts) {
    return held(microvolts * ALG_RV7345_UV_DENOMINATOR / ALG_RV7345_UV_NUMERATOR + kRv7345Offset, 0,
                65535);
}

FrameLogWriter::FrameLogWriter(Layout layout) : layout_(layout), frames_(std::tmpfile()) {
    if (!frames_) throw Error(std::string("cannot make a temporary file: ") + std::strerror(errno));
}

FrameLogWriter::~FrameLogWriter() { std::fclose(frames_); }

void FrameLogWriter::flush() {
    if (groups_.empty()) return;
    std::fprintf(frames_, "%s\n", frame_text(index_, groups_, layout_).c_str());
    index_ = (index_ + 1) & 0xFF;
    groups_.clear();
}

void FrameLogWriter::add(const double *fp7, const double *fp8, std::size_t n) {
    const double *channel[2] = {fp7, fp8};
    for (std::size_t i = 0; i < n; ++i, ++samples_) {
        if (samples_ % kMarkerInterval == 0) {
            uint64_t ms = static_cast<uint64_t>(samples_) * 4;  // 4 ms per sample
            groups_.push_back({true, {ms, 0}});
        }
        Group g{false, {0, 0}};
        for (int c = 0; c < 2; ++c) {
            double v = channel[c][i];
            g.value[c] =
                layout_ == Layout::main
                    ? static_cast<uint64_t>(static_cast<uint32_t>(main_count(v)) & 0xFFFFFFu)
                    : static_cast<uint64_t>(rv7345_count(v));
        }
        groups_.push_back(g);
        if (groups_.size() >= static_cast<std::size_t>(kGroupsPerFrame)) flush();
    }
}

void FrameLogWriter::finish(const std::string &name, const std::string &path) {
    flush();
    errno = 0;
    if (std::fflush(frames_) != 0 || std::ferror(frames_)) write_failed();
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) throw Error(std::strerror(errno));
    std::fprintf(f, "# frame log (%s layout) of %s, %zu samples per channel at 250 Hz\n",
                 layout_name(layout_), name.c_str(), samples_);
    std::rewind(frames_);
    char buf[1 << 16];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(buf, 1, sizeof buf, frames_)) > 0)
        ok = ok && std::fwrite(buf, 1, got, f) == got;
    if (std::ferror(frames_)) ok = false;
    if (std::fclose(f) != 0 || !ok) write_failed();
}

}  // namespace replay
