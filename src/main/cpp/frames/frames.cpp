// Frame decoders: the headband's hexadecimal frame text to samples, lead-off
// flags and the time marker. Both layouts share one decoder; they differ only
// in the group size and in how a sample is read and scaled.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "alg_algorithm.h"

static_assert(std::is_standard_layout<get_eeg_info_t>::value, "plain record");
static_assert(offsetof(get_eeg_info_t, frame_dect_ok) == 0, "record layout");
static_assert(offsetof(get_eeg_info_t, frame_index) == 4, "record layout");
static_assert(offsetof(get_eeg_info_t, group_count) == 8, "record layout");
static_assert(offsetof(get_eeg_info_t, FP7_eeg_data) == 16, "record layout");
static_assert(offsetof(get_eeg_info_t, FP7_leadoff_flag) == 416, "record layout");
static_assert(offsetof(get_eeg_info_t, FP8_eeg_data) == 616, "record layout");
static_assert(offsetof(get_eeg_info_t, FP8_leadoff_flag) == 1016, "record layout");
static_assert(offsetof(get_eeg_info_t, have_4sec_time_flag) == 1216, "record layout");
static_assert(offsetof(get_eeg_info_t, time_flag_postion) == 1220, "record layout");
static_assert(offsetof(get_eeg_info_t, time_counter) == 1224, "record layout");
static_assert(sizeof(get_eeg_info_t) == 1232, "record layout");

namespace {

constexpr uint8_t kTimeMarker = 0x80;
constexpr uint8_t kFp7LeadOff = 0x40;
constexpr uint8_t kFp8LeadOff = 0x20;
constexpr std::size_t kHeaderChars = 4;    // frame index and length byte
constexpr std::size_t kMinFrameChars = 6;  // header and closing byte
constexpr int kLengthOverhead = 3;         // the length byte counts index, length and closing byte

// Microvolts per count of the main layout (alg_main_microvolts_per_count).
constexpr double kMainScale = 0.02404054005940755;
static_assert((ALG_RV7345_UV_DENOMINATOR & (ALG_RV7345_UV_DENOMINATOR - 1)) == 0,
              "dividing by a power of two is multiplying by its exact inverse");
constexpr double kRv7345Scale = 1.0 / ALG_RV7345_UV_DENOMINATOR;

// 24-bit two's complement counts, scaled.
double scale_main(uint32_t raw) {
    int32_t counts = static_cast<int32_t>(raw);
    if (raw & 0x800000u) counts -= 0x1000000;
    return static_cast<double>(counts) * kMainScale;
}

// 16-bit unsigned reading times the numerator in integers, then the inverse
// denominator in doubles.
double scale_rv7345(uint32_t raw) {
    return static_cast<double>(static_cast<int32_t>(raw) * ALG_RV7345_UV_NUMERATOR) * kRv7345Scale;
}

struct FrameLayout {
    std::size_t group_bytes;   // status, unread byte, then FP7 and FP8 (or the counter)
    std::size_t sample_bytes;  // bytes of one channel's sample, most significant first
    double (*scale)(uint32_t raw);
};

constexpr FrameLayout kMainLayout = {8, 3, scale_main};
constexpr FrameLayout kRv7345Layout = {6, 2, scale_rv7345};

// The largest group count a length byte can announce must fit the sample arrays.
constexpr std::size_t kSampleCapacity = sizeof(get_eeg_info_t::FP7_eeg_data) / sizeof(double);
static_assert((255 - kLengthOverhead) / 8 < kSampleCapacity, "main layout fits");
static_assert((255 - kLengthOverhead) / 6 < kSampleCapacity, "RV7345 layout fits");

// Byte b of the text (characters 2b and 2b+1).
uint8_t byte_at(const char *str, std::size_t b) { return strToInt(str[2 * b], str[2 * b + 1]); }

// `count` bytes from byte b on, most significant first.
uint32_t read_msb_first(const char *str, std::size_t b, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) + byte_at(str, b + i);
    return value;
}

// `count` bytes from byte b on, least significant first.
uint64_t read_lsb_first(const char *str, std::size_t b, std::size_t count) {
    uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) + byte_at(str, b + i);
    return value;
}

get_eeg_info_t decode_frame(const char *str, const FrameLayout &layout) {
    get_eeg_info_t info;
    std::memset(&info, 0, sizeof info);
    if (!str) return info;

    const std::size_t length = std::strlen(str);
    if (length < 2) return info;  // no frame index to read
    info.frame_index = byte_at(str, 0);
    if (length < kMinFrameChars) return info;

    const std::size_t group_chars = 2 * layout.group_bytes;
    const std::size_t groups = (length - kMinFrameChars) / group_chars;
    const int announced =
        (byte_at(str, 1) - kLengthOverhead) / static_cast<int>(layout.group_bytes);
    if (groups != static_cast<std::size_t>(announced)) return info;
    info.group_count = groups;
    info.frame_dect_ok = 1;

    std::size_t j = 0;
    for (std::size_t i = 0; i < groups; ++i) {
        const char *group = str + kHeaderChars + i * group_chars;
        const uint8_t status = byte_at(group, 0);
        if (status == kTimeMarker) {
            info.have_4sec_time_flag = 1;
            info.time_flag_postion = static_cast<int32_t>(i);
            info.time_counter =
                static_cast<int64_t>(read_lsb_first(group, 2, layout.group_bytes - 2));
            --info.group_count;
            continue;
        }
        info.FP7_leadoff_flag[j] = (status & kFp7LeadOff) ? 1 : 0;
        info.FP8_leadoff_flag[j] = (status & kFp8LeadOff) ? 1 : 0;
        info.FP7_eeg_data[j] = layout.scale(read_msb_first(group, 2, layout.sample_bytes));
        info.FP8_eeg_data[j] =
            layout.scale(read_msb_first(group, 2 + layout.sample_bytes, layout.sample_bytes));
        ++j;
    }
    return info;
}

}  // namespace

extern "C" {

double alg_main_microvolts_per_count(void) noexcept { return kMainScale; }

uint8_t chartohex(char ch) noexcept {
    if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
    // Everything else, 'A'..'F' included: the byte's code minus 55, modulo 256.
    return static_cast<uint8_t>(static_cast<unsigned char>(ch) - 55u);
}

uint8_t strToInt(char chH, char chL) noexcept {
    return static_cast<uint8_t>(16u * chartohex(chH) + chartohex(chL));
}

get_eeg_info_t Split_data_frame(const char *str) noexcept { return decode_frame(str, kMainLayout); }

get_eeg_info_t Split_RV7345_data_frame(const char *str) noexcept {
    return decode_frame(str, kRv7345Layout);
}

}  // extern "C"
