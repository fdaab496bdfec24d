// Frame decoders: hexadecimal digits, the length check, sample groups, lead-off
// bits and the time marker, for both layouts. Frames are built by a small
// encoder from the values they carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alg_algorithm.h"

namespace {

// One frame format: the sizes drive the encoder and the pointer selects the decoder under test. A
// group is a status byte, a byte the decoder skips, then either two samples or a counter, so
// group_bytes has to equal 2 + 2 * sample_bytes: 8 = 2 + 2 * 3 and 6 = 2 + 2 * 2.
struct Layout {
    const char *name;
    std::size_t group_bytes;
    std::size_t sample_bytes;
    get_eeg_info_t (*decode)(const char *);
};
const Layout kMain = {"main", 8, 3, Split_data_frame};
const Layout kRv = {"RV7345", 6, 2, Split_RV7345_data_frame};

// Microvolts per count of the main layout: 2.42 V reference, gain 12, 24 bits.
const double kMainMicrovolts = 2.42e6 / (12.0 * 8388608.0);

// One group to encode. Status 0x80 makes encode() write the counter and ignore fp7 and fp8; with
// any other status the counter is ignored.
struct Group {
    uint8_t status;
    uint32_t fp7, fp8;  // raw readings
    uint64_t counter;   // time markers only
};
// The status must not be 0x80 here, or encode() would write the zero counter in place of both
// readings.
Group sample(uint32_t fp7, uint32_t fp8, uint8_t status = 0) { return {status, fp7, fp8, 0}; }
Group marker(uint64_t counter) { return {0x80, 0, 0, counter}; }

// Raw 24-bit two's complement reading of a count.
uint32_t raw24(int32_t counts) { return static_cast<uint32_t>(counts) & 0xFFFFFFu; }

// Writes the low count bytes of value, highest first. Higher bytes are dropped: 0xABCDEF with
// count 2 gives CD EF, which is how one test value serves both sample widths.
void put_msb_first(std::vector<uint8_t> &out, uint64_t value, std::size_t count) {
    // The test i-- > 0 compares before it decrements, so the unsigned index runs from count - 1
    // down to 0 and the loop ends without using a wrapped value.
    for (std::size_t i = count; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Counters run the other way round from samples: 0x01020304 with count 4 gives 04 03 02 01.
void put_lsb_first(std::vector<uint8_t> &out, uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Gives two lower-case digits per byte, with the leading zero kept, because the decoders find
// fields by character position.
std::string hex(const std::vector<uint8_t> &bytes) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// The frame text: index, length byte (the correct one unless given), groups,
// closing byte. Bytes that the decoder never reads get `filler`.
std::string encode(const Layout &layout, uint8_t index, const std::vector<Group> &groups,
                   int length_byte = -1, uint8_t filler = 0xA5) {
    std::vector<uint8_t> bytes = {index};
    // The correct length is the groups plus 3, so three main groups give 8 * 3 + 3 = 27. The cast
    // keeps only one byte: the largest frames that fit are 31 main groups (251) and 42 RV7345
    // groups (255), and one more group would wrap.
    bytes.push_back(length_byte >= 0
                        ? static_cast<uint8_t>(length_byte)
                        : static_cast<uint8_t>(layout.group_bytes * groups.size() + 3));
    for (const Group &g : groups) {
        bytes.push_back(g.status);
        bytes.push_back(filler);
        // The whole byte is compared, not its top bit, so statuses such as 0x81 or 0xC0 still
        // carry samples.
        if (g.status == 0x80) {
            // The counter fills the room of both samples: 6 bytes in the main layout, 4 in RV7345.
            put_lsb_first(bytes, g.counter, layout.group_bytes - 2);
        } else {
            put_msb_first(bytes, g.fp7, layout.sample_bytes);
            put_msb_first(bytes, g.fp8, layout.sample_bytes);
        }
    }
    bytes.push_back(filler);
    return hex(bytes);
}

// Decodes from a heap copy of exactly the text and its zero, so that a read
// past the terminator shows under AddressSanitizer.
get_eeg_info_t decode(const Layout &layout, const std::string &text) {
    // A std::string may own more memory than its text needs, which would hide a short overrun;
    // this array ends right after the terminator.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return layout.decode(copy.get());
}

// A record with only these fields set, for comparing whole rejected frames.
get_eeg_info_t zero_record(uint32_t ok, int32_t index) {
    get_eeg_info_t r;
    // same_record() compares raw memory, so padding between the fields has to be zero as well, not
    // just the fields.
    std::memset(&r, 0, sizeof r);
    r.frame_dect_ok = ok;
    r.frame_index = index;
    return r;
}

// Stricter than comparing fields: padding counts, and 0.0 differs from -0.0. A field that a
// rejected frame should have left untouched therefore shows up without being listed here.
bool same_record(const get_eeg_info_t &a, const get_eeg_info_t &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(HexDigits, CharToHex) {
    struct Case {
        char ch;
        int expected;
    };
    // Digits give the code minus 48 and 'a' to 'f' the code minus 87. The other expected values
    // are the code minus 55, modulo 256: 'G' is 71 - 55 = 16, 'g' is 103 - 55 = 48, a space is 32
    // - 55 = -23, hence 233, and '\xC3' is 195 - 55 = 140.
    const std::vector<Case> cases = {
        {'0', 0},  {'9', 9},     {'a', 10},     {'f', 15},     {'A', 10},   {'F', 15},
        {'G', 16}, {'g', 48},    {'z', 67},     {' ', 233},    {'\0', 201}, {'7', 7},
        {'@', 9},  {'\x7f', 72}, {'\xC3', 140}, {'\xFF', 200},
    };
    // The cast through unsigned char prints '\xC3' as 195 even where plain char is signed.
    for (const Case &c : cases)
        EXPECT_EQ(chartohex(c.ch), c.expected) << "code " << int(static_cast<unsigned char>(c.ch));
}

TEST(HexDigits, StrToInt) {
    struct Case {
        char high, low;
        int expected;
    };
    // The pair gives (16 * high + low) modulo 256, also for characters that are not hexadecimal:
    // 'G' 'G' is 16 * 16 + 16 = 272, hence 16, and 'z' 'z' is 16 * 67 + 67 = 1139, hence 115.
    const std::vector<Case> cases = {
        {'0', '0', 0},  {'f', 'f', 255}, {'F', 'F', 255}, {'A', 'b', 171},
        {'0', 'G', 16}, {'G', 'G', 16},  {'z', 'z', 115}, {'8', '0', 128},
    };
    for (const Case &c : cases) EXPECT_EQ(strToInt(c.high, c.low), c.expected) << c.high << c.low;
}

TEST(FrameText, ShortTextsAreRejectedWithoutReadingPastTheEnd) {
    struct Case {
        const char *text;
        int32_t index;
    };
    // The index is reported as soon as its two characters are there, even though the frame is
    // rejected; a single character gives 0. Five characters are still too few, while LengthCheck
    // accepts a main frame of six.
    const std::vector<Case> cases = {
        {"", 0}, {"7", 0}, {"7f", 0x7f}, {"7f1", 0x7f}, {"7f03", 0x7f}, {"7f030", 0x7f},
    };
    for (const Layout *layout : {&kMain, &kRv})
        for (const Case &c : cases)
            EXPECT_TRUE(same_record(decode(*layout, c.text), zero_record(0, c.index)))
                << layout->name << " \"" << c.text << "\"";
    // Null must act like the empty text. It goes to the decoders directly because decode() takes a
    // std::string.
    EXPECT_TRUE(same_record(Split_data_frame(nullptr), zero_record(0, 0)));
    EXPECT_TRUE(same_record(Split_RV7345_data_frame(nullptr), zero_record(0, 0)));
}

// The length check: groups from the text length against groups from the length byte.
TEST(FrameText, LengthCheck) {
    struct Case {
        const Layout *layout;
        std::size_t groups;
        int length_byte;    // -1: the correct one
        std::size_t extra;  // characters appended after the closing byte
        bool accepted;
    };
    // Both counts round down, and a frame passes when they agree. From the text, a group takes 16
    // characters (main) or 12 (RV7345) after the 6 of index, length and closing byte: 15 extra
    // characters change nothing, 16 add a group. From the length byte it is (length - 3) /
    // group_bytes: with three main groups, 26 gives 23 / 8 = 2 and fails, 34 gives 31 / 8 = 3 and
    // passes, 35 gives 4 and fails. Length bytes below 3 count as no groups.
    const std::vector<Case> cases = {
        {&kMain, 3, -1, 0, true},  {&kMain, 3, -1, 15, true},  {&kMain, 3, -1, 16, false},
        {&kMain, 3, 26, 0, false}, {&kMain, 3, 34, 0, true},   {&kMain, 3, 35, 0, false},
        {&kMain, 0, 0, 0, true},   {&kMain, 0, 1, 15, true},   {&kMain, 0, 2, 0, true},
        {&kMain, 0, 2, 16, false}, {&kMain, 0, 10, 0, true},   {&kMain, 0, 11, 0, false},
        {&kMain, 31, -1, 0, true}, {&kMain, 31, 255, 0, true}, {&kMain, 1, 255, 0, false},
        {&kRv, 3, -1, 0, true},    {&kRv, 3, -1, 11, true},    {&kRv, 3, -1, 12, false},
        {&kRv, 3, 26, 0, true},    {&kRv, 3, 27, 0, false},    {&kRv, 0, 0, 15, false},
        {&kRv, 0, 2, 11, true},    {&kRv, 42, -1, 0, true},    {&kRv, 42, 255, 5, true},
    };
    for (const Case &c : cases) {
        std::vector<Group> groups;
        // Every reading differs from its neighbours and from the other channel, so swapped
        // channels or a shifted group cannot pass.
        for (std::size_t i = 0; i < c.groups; ++i)
            groups.push_back(sample(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(100 + i)));
        std::string text = encode(*c.layout, 0x3c, groups, c.length_byte);
        text.append(c.extra, '7');
        const get_eeg_info_t info = decode(*c.layout, text);
        SCOPED_TRACE(std::string(c.layout->name) + " " + text);
        if (!c.accepted) {
            // A rejected frame keeps its index and nothing else: no groups, samples or flags.
            EXPECT_TRUE(same_record(info, zero_record(0, 0x3c)));
            continue;
        }
        EXPECT_EQ(info.frame_dect_ok, 1u);
        EXPECT_EQ(info.frame_index, 0x3c);
        ASSERT_EQ(info.group_count, c.groups);
        // 3600 / 4096 is 0.87890625, which a double holds exactly. The comparisons below are exact
        // too, so a decoder that scales in another order and rounds differently fails.
        const double scale = c.layout == &kMain ? kMainMicrovolts : 3600.0 / 4096.0;
        for (std::size_t i = 0; i < c.groups; ++i) {
            EXPECT_EQ(info.FP7_eeg_data[i], static_cast<double>(i + 1) * scale);
            EXPECT_EQ(info.FP8_eeg_data[i], static_cast<double>(100 + i) * scale);
        }
        // Slots after the last group must stay zero. The fullest frame has (255 - 3) / 6 = 42
        // groups, so even then slots 42 to 49 are checked.
        for (std::size_t i = c.groups; i < 50; ++i) EXPECT_EQ(info.FP7_eeg_data[i], 0.0);
        EXPECT_EQ(info.have_4sec_time_flag, 0);
    }
}

TEST(FrameSamples, ExtremeRawValues) {
    struct Case {
        const Layout *layout;
        uint32_t raw;
        double expected;
    };
    // The same top bit means different things: main samples are signed, so 0x800000 is -8388608
    // counts, whereas RV7345 samples are unsigned, so 0x8000 is 32768 counts, or 28800 microvolts.
    const std::vector<Case> cases = {
        {&kMain, 0x7FFFFF, 8388607.0 * kMainMicrovolts},
        {&kMain, 0x800000, -8388608.0 * kMainMicrovolts},
        {&kMain, 0xFFFFFF, -1.0 * kMainMicrovolts},
        {&kMain, 0x000001, 1.0 * kMainMicrovolts},
        {&kMain, 0x000000, 0.0},
        {&kMain, raw24(-123456), -123456.0 * kMainMicrovolts},
        {&kRv, 0xFFFF, 65535.0 * 3600.0 / 4096.0},
        {&kRv, 0x8000, 32768.0 * 3600.0 / 4096.0},
        {&kRv, 0x0001, 3600.0 / 4096.0},
        {&kRv, 0x0000, 0.0},
    };
    // The literal pins the test's own constant first; otherwise a slip in the formula above could
    // agree with the same slip in the library.
    EXPECT_EQ(kMainMicrovolts, 0.02404054005940755);
    EXPECT_EQ(alg_main_microvolts_per_count(), kMainMicrovolts);
    // One operand is cast so that the division is done in floating point.
    EXPECT_EQ(static_cast<double>(ALG_RV7345_UV_NUMERATOR) / ALG_RV7345_UV_DENOMINATOR,
              3600.0 / 4096.0);
    for (const Case &c : cases) {
        // FP7 carries the value, FP8 its neighbour group's: both positions are read alike.
        const std::string text = encode(*c.layout, 1, {sample(c.raw, 0), sample(0, c.raw)});
        const get_eeg_info_t info = decode(*c.layout, text);
        SCOPED_TRACE(std::string(c.layout->name) + " " + text);
        ASSERT_EQ(info.group_count, 2u);
        // The zeros around each value show that no byte or sign leaks into the neighbouring
        // channel or group.
        EXPECT_EQ(info.FP7_eeg_data[0], c.expected);
        EXPECT_EQ(info.FP8_eeg_data[0], 0.0);
        EXPECT_EQ(info.FP7_eeg_data[1], 0.0);
        EXPECT_EQ(info.FP8_eeg_data[1], c.expected);
    }
}

TEST(FrameSamples, LeadOffBits) {
    struct Case {
        uint8_t status;
        int fp7, fp8;
    };
    // Bit 0x40 is FP7 and bit 0x20 is FP8; other bits must not matter. 0x9F sets every bit except
    // those two and gives no flag, while 0xC0, 0xFF and 0x81 have the top bit set and must still
    // decode as samples.
    const std::vector<Case> cases = {
        {0x60, 1, 1}, {0x40, 1, 0}, {0x20, 0, 1}, {0xC0, 1, 0},
        {0x00, 0, 0}, {0x9F, 0, 0}, {0xFF, 1, 1}, {0x81, 0, 0},
    };
    for (const Layout *layout : {&kMain, &kRv}) {
        std::vector<Group> groups;
        for (const Case &c : cases) groups.push_back(sample(7, 9, c.status));
        const get_eeg_info_t info = decode(*layout, encode(*layout, 0, groups));
        // The eight statuses give eight samples; one mistaken for a time marker would lower this
        // count.
        ASSERT_EQ(info.group_count, cases.size()) << layout->name;
        EXPECT_EQ(info.have_4sec_time_flag, 0) << "only 0x80 marks time";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(info.FP7_leadoff_flag[i], cases[i].fp7) << layout->name << " " << i;
            EXPECT_EQ(info.FP8_leadoff_flag[i], cases[i].fp8) << layout->name << " " << i;
            EXPECT_NE(info.FP7_eeg_data[i], 0.0) << "status bits do not touch samples";
        }
    }
}

TEST(FrameTimeMarker, InTheMiddleShiftsTheLaterSamples) {
    for (const Layout *layout : {&kMain, &kRv}) {
        // Lead-off bits sit on one group before the marker and one after it, so the flags must
        // move together with their samples.
        const std::vector<Group> groups = {sample(10, 11, 0x40), sample(20, 21), marker(0x01020304),
                                           sample(30, 31, 0x20), sample(40, 41)};
        const get_eeg_info_t info = decode(*layout, encode(*layout, 9, groups));
        SCOPED_TRACE(layout->name);
        EXPECT_EQ(info.frame_dect_ok, 1u);
        // Five groups were sent, but the marker is not counted as a sample group.
        EXPECT_EQ(info.group_count, 4u);
        EXPECT_EQ(info.have_4sec_time_flag, 1);
        // This is the marker's place among all groups, counted from 0.
        EXPECT_EQ(info.time_flag_postion, 2);
        EXPECT_EQ(info.time_counter, 0x01020304);
        const double scale = layout == &kMain ? kMainMicrovolts : 3600.0 / 4096.0;
        const int fp7[] = {10, 20, 30, 40}, fp8[] = {11, 21, 31, 41};
        // The 0x20 status was sent in group 3 and is expected in slot 2, beside the samples 30 and
        // 31.
        const int off7[] = {1, 0, 0, 0}, off8[] = {0, 0, 1, 0};
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(info.FP7_eeg_data[j], fp7[j] * scale) << j;
            EXPECT_EQ(info.FP8_eeg_data[j], fp8[j] * scale) << j;
            EXPECT_EQ(info.FP7_leadoff_flag[j], off7[j]) << j;
            EXPECT_EQ(info.FP8_leadoff_flag[j], off8[j]) << j;
        }
        // The marker leaves no gap and the samples close up, so the fifth slot stays unused.
        EXPECT_EQ(info.FP7_eeg_data[4], 0.0);
        EXPECT_EQ(info.FP8_eeg_data[4], 0.0);
    }
}

TEST(FrameTimeMarker, CounterByteOrderAndWidth) {
    // Bytes 2..7 of the group 01 02 03 04 05 06: the counter reads 06 05 04 03 02 01.
    const get_eeg_info_t main = decode(kMain,
                                       "000b"
                                       "80ff010203040506"
                                       "00");
    // These texts are written by hand, so the byte order is checked without relying on
    // put_lsb_first(). The length 0x0b is 11 = 8 + 3, one group.
    EXPECT_EQ(main.time_counter, 0x060504030201);
    // A frame with nothing but a marker has no samples, yet its counter is still reported.
    EXPECT_EQ(main.group_count, 0u);
    const get_eeg_info_t rv = decode(kRv,
                                     "0009"
                                     "80ff01020304"
                                     "00");
    EXPECT_EQ(rv.time_counter, 0x04030201);

    struct Case {
        const Layout *layout;
        uint64_t counter;
    };
    // Counters with the top bit set must stay positive: 0x80000000 in the four bytes of RV7345 is
    // 2147483648, not a negative number, and 0x800000000000 must not be sign-extended from six
    // bytes either.
    const std::vector<Case> cases = {
        {&kMain, 0xFFFFFFFFFFFFull}, {&kMain, 0x800000000000ull}, {&kMain, 1},
        {&kRv, 0xFFFFFFFFull},       {&kRv, 0x80000000ull},       {&kRv, 1},
    };
    for (const Case &c : cases) {
        const get_eeg_info_t info = decode(*c.layout, encode(*c.layout, 0, {marker(c.counter)}));
        EXPECT_EQ(info.time_counter, static_cast<int64_t>(c.counter)) << c.layout->name;
    }
}

TEST(FrameTimeMarker, TheLastOfSeveralWins) {
    for (const Layout *layout : {&kMain, &kRv}) {
        const get_eeg_info_t info =
            decode(*layout, encode(*layout, 0, {marker(5), sample(1, 2), marker(6), sample(3, 4)}));
        SCOPED_TRACE(layout->name);
        EXPECT_EQ(info.group_count, 2u);
        EXPECT_EQ(info.have_4sec_time_flag, 1);
        // Only one sample precedes the second marker, so 2 proves that the position counts groups,
        // markers included, and is not an index into the samples.
        EXPECT_EQ(info.time_flag_postion, 2);
        EXPECT_EQ(info.time_counter, 6);
        const double scale = layout == &kMain ? kMainMicrovolts : 3600.0 / 4096.0;
        // The sample from group 3 lands in slot 1, as both markers are left out.
        EXPECT_EQ(info.FP7_eeg_data[1], 3 * scale);
    }
}

TEST(FrameCharacters, CaseAndUnreadBytesDoNotMatter) {
    // The values are rich in the digits A to F so that changing case alters the text. RV7345
    // carries just their low bytes: FFFE and CDEF for the first group and DCBA9876 for the
    // counter.
    const std::vector<Group> groups = {sample(raw24(-2), 0xABCDEF, 0x60), marker(0xFEDCBA9876ull),
                                       sample(0xFACE, 0xBEEF)};
    for (const Layout *layout : {&kMain, &kRv}) {
        const std::string lower = encode(*layout, 0xAF, groups);
        std::string upper = lower;
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Other unread bytes (byte 1 of each group, the closing byte) and
        // trailing bytes of modified UTF-8 ("\xC3\xA9" is U+00E9).
        const std::string other = encode(*layout, 0xAF, groups, -1, 0x00) + "\xC3\xA9zz";
        const get_eeg_info_t reference = decode(*layout, lower);
        SCOPED_TRACE(layout->name);
        EXPECT_EQ(reference.frame_dect_ok, 1u);
        EXPECT_EQ(reference.frame_index, 0xAF);
        EXPECT_TRUE(same_record(decode(*layout, upper), reference));
        // The four trailing characters are fewer than the 12 or 16 of a group, so the group count
        // from the text does not change.
        EXPECT_TRUE(same_record(decode(*layout, other), reference));
    }
}

TEST(FrameCharacters, NonHexadecimalCharactersDecodeAsBytes) {
    // '0' 'G' is byte 16; "zz" is (16 * 67 + 67) mod 256 = 0x73; the status
    // "\xC3\xA9" is (16 * 140 + 114) mod 256 = 0x32 (FP8 lead-off only).
    const get_eeg_info_t info = decode(kMain,
                                       "0G0b"
                                       "\xC3\xA9"
                                       "00"
                                       "zz0000"
                                       "000001"
                                       "00");
    // The length "0b" is 11, one group, and the text holds exactly that one group, so odd
    // characters elsewhere do not cause a rejection.
    EXPECT_EQ(info.frame_dect_ok, 1u);
    EXPECT_EQ(info.frame_index, 16);
    ASSERT_EQ(info.group_count, 1u);
    EXPECT_EQ(info.FP7_leadoff_flag[0], 0);
    EXPECT_EQ(info.FP8_leadoff_flag[0], 1);
    // The top byte 0x73 has its sign bit clear, so the reading is positive.
    EXPECT_EQ(info.FP7_eeg_data[0], 0x730000 * kMainMicrovolts);
    EXPECT_EQ(info.FP8_eeg_data[0], 1 * kMainMicrovolts);

    // Non-hexadecimal length byte: "0G" = 16 announces (16 - 3) / 6 = 2 RV7345 groups.
    const get_eeg_info_t rv = decode(kRv,
                                     "000G"
                                     "00000001ffff"
                                     "000000020000"
                                     "00");
    // The text agrees with the length byte: 30 characters less 6 make 24, which is two groups of
    // 12.
    EXPECT_EQ(rv.frame_dect_ok, 1u);
    EXPECT_EQ(rv.group_count, 2u);
    EXPECT_EQ(rv.FP8_eeg_data[0], 65535.0 * 3600.0 / 4096.0);
}

}  // namespace
