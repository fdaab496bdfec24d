#include "encode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg_algorithm.h"
#include "alg_numeric.h"

namespace replay {

namespace {

// NaN is caught first because it would pass both limit tests and reach the cast, which is
// undefined for it. The limits are applied to the double, so a value such as 1e12 becomes hi
// without being converted.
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

struct Group {
    bool marker;
    uint64_t value[2];  // samples (raw counts), or the counter in value[0]
};

std::string frame_text(int index, const std::vector<Group> &groups, Layout layout) {
    int group_bytes = layout == Layout::main ? 8 : 6;
    std::string out;
    put_byte(out, static_cast<unsigned>(index & 0xFF));
    // The 3 counts the index, length and closing bytes, so ten groups give 8 * 10 + 3 = 83 in the
    // main layout and 6 * 10 + 3 = 63 in the other.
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
    // The offset goes in before the limits are applied, so 0 microvolts gives 32768 and the result
    // fits the two unsigned bytes of a sample.
    return held(microvolts * ALG_RV7345_UV_DENOMINATOR / ALG_RV7345_UV_NUMERATOR + kRv7345Offset, 0,
                65535);
}

void write_frame_log(const Recording &rec, Layout layout, const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) throw Error(std::strerror(errno));
    std::fprintf(f, "# frame log (%s layout) of %s, %zu samples per channel at 250 Hz\n",
                 layout_name(layout), rec.name.c_str(), rec.length());
    std::vector<Group> groups;
    int index = 0;
    auto flush = [&]() {
        if (groups.empty()) return;
        std::fprintf(f, "%s\n", frame_text(index, groups, layout).c_str());
        index = (index + 1) & 0xFF;
        groups.clear();
    };
    for (std::size_t i = 0; i < rec.length(); ++i) {
        if (i % kMarkerInterval == 0) {
            uint64_t ms = static_cast<uint64_t>(i) * 4;  // 4 ms per sample
            groups.push_back({true, {ms, 0}});
        }
        Group g{false, {0, 0}};
        for (int c = 0; c < 2; ++c) {
            double v = rec.samples[c][i];
            g.value[c] =
                layout == Layout::main
                    ? static_cast<uint64_t>(static_cast<uint32_t>(main_count(v)) & 0xFFFFFFu)
                    : static_cast<uint64_t>(rv7345_count(v));
        }
        groups.push_back(g);
        if (groups.size() >= static_cast<std::size_t>(kGroupsPerFrame)) flush();
    }
    flush();
    if (std::fclose(f) != 0) throw Error("write error");
}

}  // namespace replay
