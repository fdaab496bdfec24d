// Frame decoding: frames of both layouts with sample groups, time markers and
// lead-off flags, rejected frames (a length byte that disagrees), short and
// malformed texts, and the digit helpers.
#include <string>

#include "alg_algorithm.h"
#include "suite.h"

namespace conformance {
namespace {

// All 50 entries of each array are recorded whatever group_count says, so the entries beyond the
// decoded groups count in the digest too.
void put_frame(Recorder &r, const get_eeg_info_t &f) {
    r.put("frame_dect_ok", static_cast<uint64_t>(f.frame_dect_ok));
    r.put("frame_index", f.frame_index);
    r.put("group_count", f.group_count);
    r.put_all("FP7_eeg_data", f.FP7_eeg_data, 50);
    r.put_all("FP7_leadoff_flag", f.FP7_leadoff_flag, 50);
    r.put_all("FP8_eeg_data", f.FP8_eeg_data, 50);
    r.put_all("FP8_leadoff_flag", f.FP8_leadoff_flag, 50);
    r.put("have_4sec_time_flag", f.have_4sec_time_flag);
    r.put("time_flag_postion", f.time_flag_postion);
    r.put("time_counter", f.time_counter);
}

std::string hex(const std::string &bytes, bool lower) {
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string s;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xAB would be negative and its shift would index
        // before the digits; as unsigned it splits into 10 and 11, giving "AB".
        const auto b = static_cast<unsigned char>(c);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A frame of `groups` groups of `size` bytes; every fifth group (from `marker`) a time marker.
std::string frame_bytes(Gen &gen, int groups, int size, int marker, int length_error) {
    std::string b;
    b += static_cast<char>(gen.below(256));
    // The length counts the whole frame: index byte, length byte, groups and one closing byte. One
    // 8-byte group gives 11 (0x0B). Only the low byte is kept, so fifty such groups, 403 bytes,
    // are written as 0x93.
    b += static_cast<char>((size * groups + 3 + length_error) & 0xff);
    for (int g = 0; g < groups; ++g) {
        const bool is_marker = marker >= 0 && g % 5 == marker;
        // The top bit sets a marker apart, so it is cleared in the other groups. A marker draws no
        // random number for this byte, which shifts the bytes drawn after it.
        b += static_cast<char>(is_marker ? 0x80 : gen.below(256) & 0x7f);
        for (int k = 1; k < size; ++k) b += static_cast<char>(gen.below(256));
    }
    b += static_cast<char>(gen.below(256));
    return b;
}

struct FrameCase {
    const char *label;
    // marker is the group number modulo 5 that becomes a marker, or -1 for none: 12 groups with
    // marker 3 have markers at groups 3 and 8. length_error is added to the true length.
    int groups, marker, length_error;
    bool lower;
};
const FrameCase kFrames[] = {
    {"one_group", 1, -1, 0, false},      {"ten_groups", 10, -1, 0, false},
    {"markers", 12, 3, 0, false},        {"marker_first", 6, 0, 0, true},
    {"full", 30, 2, 0, false},           {"fifty", 50, -1, 0, false},
    {"length_plus_one", 8, 1, 1, false}, {"length_minus_three", 8, -1, -3, false},
    {"no_groups", 0, -1, 0, false},
};

void frames(Recorder &r, const char *entry, int size, get_eeg_info_t (*decode)(const char *)) {
    r.entry(entry);
    // One generator runs through the whole table, so adding, moving or resizing a case changes the
    // bytes of the cases after it and with them the digests.
    Gen gen(size == 8 ? 1001 : 1002);
    for (const FrameCase &c : kFrames) {
        r.begin(c.label);
        put_frame(
            r,
            decode(
                hex(frame_bytes(gen, c.groups, size, c.marker, c.length_error), c.lower).c_str()));
    }
    // Texts too short to hold a frame, an odd length, characters that are not digits.
    const char *texts[][2] = {{"empty", ""},
                              {"one_char", "A"},
                              {"five_chars", "0B1C2"},
                              {"odd_length", "0B0B00112233445566778"},
                              {"not_digits", "ZZ0Bxy11223344556677!!"}};
    for (const auto &t : texts) {
        r.begin(t[0]);
        put_frame(r, decode(t[1]));
    }
    r.begin("null");
    put_frame(r, decode(nullptr));
}

}  // namespace

void frames_family(Recorder &r) {
    r.family("frames");
    frames(r, "Split_data_frame", 8, Split_data_frame);
    frames(r, "Split_RV7345_data_frame", 6, Split_RV7345_data_frame);
    r.entry("chartohex.strToInt");
    r.begin("every_char");
    // Zero is left out; codes above 127 turn negative where char is signed.
    for (int c = 1; c < 256; ++c)
        r.put("chartohex", static_cast<int>(chartohex(static_cast<char>(c))));
    const char pairs[][2] = {{'0', '0'}, {'F', 'F'}, {'a', '7'}, {'G', '1'}, {'7', 'z'}};
    for (const auto &p : pairs) r.put("strToInt", static_cast<int>(strToInt(p[0], p[1])));
}

}  // namespace conformance
