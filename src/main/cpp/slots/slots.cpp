// Device slots: the working state, the ten saved slot states, the name table
// and the exchange between a slot and the working state.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "alg_algorithm.h"
#include "alg_alloc.h"
#include "dsp/avx2.h"
#include "dsp/buffers.h"
#include "dsp/filter_state.h"
#include "dsp/vector_width.h"
#include "slots/slots_internal.h"

// The layouts C callers rely on, in bytes.
static_assert(std::is_standard_layout<struct_cfg>::value, "plain record");
// C callers address these fields by offset, so a field that is added, resized or moved has to stop
// the build here.
static_assert(offsetof(struct_cfg, sqd_flag) == 8 && offsetof(struct_cfg, power_relative) == 16 &&
                  offsetof(struct_cfg, power_absolute) == 176 &&
                  offsetof(struct_cfg, poor_signal_flag) == 336 &&
                  offsetof(struct_cfg, poor_delay) == 340 && sizeof(struct_cfg) == 344,
              "record layout");
static_assert(std::is_standard_layout<struct_cfg_window>::value, "plain record");
static_assert(offsetof(struct_cfg_window, initial_flag) == 16 && sizeof(struct_cfg_window) == 20,
              "record layout");
static_assert(std::is_standard_layout<struct_data_buffer>::value, "plain record");
// The members lie without gaps: 288 + 64 + 3 * 8656 = 26320 bytes. Each member has the size of its
// working counterpart, which the copies between the two depend on.
static_assert(offsetof(struct_data_buffer, filt2_zf) == 288 &&
                  offsetof(struct_data_buffer, data_raw) == 352 &&
                  offsetof(struct_data_buffer, data_filt1) == 9008 &&
                  offsetof(struct_data_buffer, data_filt2) == 17664 &&
                  sizeof(struct_data_buffer) == 26320,
              "record layout");

namespace {
// The names of the free slots at load.
constexpr const char *kPlaceholders[ALG_SLOTS] = {"dev1", "dev2", "dev3", "dev4", "dev5",
                                                  "dev6", "dev7", "dev8", "dev9", "dev10"};
}  // namespace

extern "C" {

struct_cfg cfg;
struct_cfg_window cfg_time_step;
double filt1_zf[alg::kFilter1Rows][alg::kStateColumns];
double filt2_zf[alg::kFilter2Rows][alg::kStateColumns];
// One row per channel with the newest samples at the end; 8656 bytes are 2 rows of 541 doubles.
double g_data_raw[ALG_CHANNELS][ALG_BUFFER];
double g_data_filt1[ALG_CHANNELS][ALG_BUFFER];
double g_data_filt2[ALG_CHANNELS][ALG_BUFFER];

struct_cfg dev0_cfg, dev1_cfg, dev2_cfg, dev3_cfg, dev4_cfg, dev5_cfg, dev6_cfg, dev7_cfg, dev8_cfg,
    dev9_cfg;
struct_cfg_window dev0_cfg_time_step, dev1_cfg_time_step, dev2_cfg_time_step, dev3_cfg_time_step,
    dev4_cfg_time_step, dev5_cfg_time_step, dev6_cfg_time_step, dev7_cfg_time_step,
    dev8_cfg_time_step, dev9_cfg_time_step;
struct_data_buffer data_device0, data_device1, data_device2, data_device3, data_device4,
    data_device5, data_device6, data_device7, data_device8, data_device9;

// The casts only satisfy the table's type. These entries point at string literals, which must not
// be written to or freed.
char *device_name[ALG_SLOTS] = {
    const_cast<char *>(kPlaceholders[0]), const_cast<char *>(kPlaceholders[1]),
    const_cast<char *>(kPlaceholders[2]), const_cast<char *>(kPlaceholders[3]),
    const_cast<char *>(kPlaceholders[4]), const_cast<char *>(kPlaceholders[5]),
    const_cast<char *>(kPlaceholders[6]), const_cast<char *>(kPlaceholders[7]),
    const_cast<char *>(kPlaceholders[8]), const_cast<char *>(kPlaceholders[9])};
// 0 for a free slot, 1 for a taken one. device_meet_busy is the number of ones here, so the two
// have to change together.
int device_meet_mode[ALG_SLOTS];
int device_meet_busy;

}  // extern "C"

static_assert(sizeof g_data_raw == 8656 && sizeof g_data_filt1 == 8656 &&
                  sizeof g_data_filt2 == 8656 && sizeof filt1_zf == 288 && sizeof filt2_zf == 64,
              "working state layout");
static_assert(sizeof device_name == 10 * sizeof(char *) && sizeof device_meet_mode == 40,
              "name table layout");

namespace {

// A deleted slot gets this name and not its placeholder, so several free slots can carry it at the
// same time.
constexpr const char *kFreedName = "temp";
constexpr const char *kEegmPrefix = "Tarn-EEGM";

// The heap copy owned by each entry of device_name (null while it holds a placeholder).
char *owned_name[ALG_SLOTS];

// Entry i of this table and of the two below must belong to the same slot, because every exchange
// picks its records by the same index.
struct_cfg *const slot_cfg[ALG_SLOTS] = {&dev0_cfg, &dev1_cfg, &dev2_cfg, &dev3_cfg, &dev4_cfg,
                                         &dev5_cfg, &dev6_cfg, &dev7_cfg, &dev8_cfg, &dev9_cfg};
struct_cfg_window *const slot_window[ALG_SLOTS] = {
    &dev0_cfg_time_step, &dev1_cfg_time_step, &dev2_cfg_time_step, &dev3_cfg_time_step,
    &dev4_cfg_time_step, &dev5_cfg_time_step, &dev6_cfg_time_step, &dev7_cfg_time_step,
    &dev8_cfg_time_step, &dev9_cfg_time_step};
struct_data_buffer *const slot_buffer[ALG_SLOTS] = {
    &data_device0, &data_device1, &data_device2, &data_device3, &data_device4,
    &data_device5, &data_device6, &data_device7, &data_device8, &data_device9};

// Replace slot i's name, freeing the copy it replaces. A null copy keeps the placeholder.
// Globals: writes device_name[i] and owned_name[i].
void set_name(int i, char *copy, const char *placeholder) {
    // Freeing null does nothing, so a slot that still holds a placeholder needs no special case.
    // Only owned copies are freed, and the placeholder must outlive the table because just its
    // pointer is kept.
    std::free(owned_name[i]);
    owned_name[i] = copy;
    device_name[i] = copy ? copy : const_cast<char *>(placeholder);
}

// Returns null when memory runs out. The copy belongs to the caller until set_name takes it over,
// and it ends in std::free.
char *copy_text(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(alg::mem_alloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

// The parts of a slot's buffer beside the working state's, listed once for
// the exchange (global_get, global_save, slot_get_shifted,
// slot_save_appended) and the reset: states(slot's, working state's) for each
// filter state, then samples(slot's, working state's) for each sample buffer.
// The analysis record and the window bookkeeping are exchanged apart: global_get
// and global_save take their working copies as arguments.
// Globals: the working state's filter states and sample buffers, as the two
// functions use them.
template <class States, class Samples>
void each_part(struct_data_buffer &b, const States &states, Samples &&samples) {
    states(b.filt1_zf, filt1_zf);
    states(b.filt2_zf, filt2_zf);
    samples(b.data_raw, g_data_raw);
    samples(b.data_filt1, g_data_filt1);
    samples(b.data_filt2, g_data_filt2);
}

// A slot's part into the working state's, and back: two arrays of one type.
constexpr auto into_working = [](const auto &slot, auto &working) {
    static_assert(sizeof slot == sizeof working, "parts of one shape");
    std::memcpy(working, slot, sizeof working);
};
constexpr auto into_slot = [](auto &slot, const auto &working) {
    static_assert(sizeof slot == sizeof working, "parts of one shape");
    std::memcpy(slot, working, sizeof slot);
};

// What a slot keeps of the window bookkeeping: the rest is init's constants.
void copy_window(const struct_cfg_window &from, struct_cfg_window &to) {
    to.len2FFT = from.len2FFT;
    to.initial_flag = from.initial_flag;
}

}  // namespace

extern "C" {

// Sets only these fields; band powers, filter states and sample rows keep their contents. The FFT
// sizes have to be set in each window record, since the slot exchange never copies them.
void arg_initial(struct_cfg *c, struct_cfg_window *w) noexcept {
    c->valid_flag = 0;
    c->sqd_valid_flag = 0;
    c->sqd_flag[0] = 1;
    c->sqd_flag[1] = 1;
    w->fft_wind = ALG_WINDOW;
    w->fft_step = ALG_STEP;
    w->len2FFT = 0;
    w->nfft = ALG_WINDOW;
    w->initial_flag = 1;
}

void initAll(void) noexcept {
    arg_initial(&cfg, &cfg_time_step);
    for (int i = 0; i < ALG_SLOTS; ++i) arg_initial(slot_cfg[i], slot_window[i]);
}

// Takes the first slot in index order that is free or already has this name. With slots 0 and 1
// taken and 2 free, a new serial gets 2 and the busy count goes from 2 to 3. Returns -1 for a null
// serial, a full table or failed memory.
int add_device(const char *serial) noexcept {
    if (!serial || device_meet_busy >= ALG_SLOTS) return -1;
    for (int i = 0; i < ALG_SLOTS; ++i) {
        // The name of a free slot is not compared, as it is only a placeholder or the name left by
        // a deletion.
        bool is_free = device_meet_mode[i] == 0;
        if (!is_free && std::strcmp(device_name[i], serial) != 0) continue;
        // Copied before set_name frees the old name, so serial may point at the very entry being
        // replaced.
        char *copy = copy_text(serial);
        if (!copy) return -1;  // out of memory: nothing changes
        set_name(i, copy, nullptr);
        // A slot found by its name was counted when it was first taken, so only a free one raises
        // the count.
        if (is_free) {
            device_meet_mode[i] = 1;
            ++device_meet_busy;
        }
        return i;
    }
    return -1;
}

// Matches by name alone and leaves the slot's saved state in place. Returns the slot's index, or
// -1 when no name matches.
int delete_device(const char *serial) noexcept {
    if (!serial) return -1;
    for (int i = 0; i < ALG_SLOTS; ++i) {
        if (std::strcmp(device_name[i], serial) != 0) continue;
        set_name(i, nullptr, kFreedName);
        // The name of a free slot can match too; without this check the busy count would then fall
        // too low.
        if (device_meet_mode[i] == 1) {
            device_meet_mode[i] = 0;
            --device_meet_busy;
        }
        return i;
    }
    return -1;
}

// Has three results, so compare with 1 and do not test for nonzero. "abc12" with "abc" gives 1,
// "abd12" with "abc" gives 0, and "ab" with "abc" gives -1 because the prefix is longer than the
// text.
int is_begin_with(const char *str1, const char *str2) noexcept {
    if (!str1 || !str2) return -1;
    size_t len1 = std::strlen(str1);
    size_t len2 = std::strlen(str2);
    if (len2 == 0 || len2 > len1) return -1;
    for (size_t k = 0; k < len2; ++k)
        if (str1[k] != str2[k]) return 0;
    return 1;
}

// The placeholder names and the name of a deleted slot are shorter than the prefix, so such slots
// give -1, not 0.
int is_eeg_m_device(int index) noexcept {
    if (index < 0 || index >= ALG_SLOTS) return -1;
    return is_begin_with(device_name[index], kEegmPrefix);
}

void global_get(struct_cfg *c, struct_cfg_window *w, struct_cfg *dev_cfg, struct_cfg_window *dev_w,
                struct_data_buffer *buf) noexcept {
    *c = *dev_cfg;
    copy_window(*dev_w, *w);
    each_part(*buf, into_working, into_working);
}

void global_save(struct_cfg *c, struct_cfg_window *w, struct_cfg *dev_cfg, struct_cfg_window *dev_w,
                 struct_data_buffer *buf) noexcept {
    *dev_cfg = *c;
    copy_window(*w, *dev_w);
    each_part(*buf, into_slot, into_slot);
}

}  // extern "C"

namespace alg {
namespace {

constexpr int kRows = 3 * ALG_CHANNELS;  // raw, filter 1 and filter 2 rows of both channels
// Samples of a row that remain when a block is appended, and so the index where the new block
// starts.
constexpr int kKept = ALG_BUFFER - ALG_BLOCK;

// The six sample rows of a slot buffer and of the working state, as each_part
// hands over the sample buffers.
struct SampleRows {
    double *slot[kRows], *work[kRows];
    int count = 0;
    void operator()(double (&slot_rows)[ALG_CHANNELS][ALG_BUFFER],
                    double (&work_rows)[ALG_CHANNELS][ALG_BUFFER]) {
        for (int c = 0; c < ALG_CHANNELS; ++c, ++count) {
            slot[count] = slot_rows[c];
            work[count] = work_rows[c];
        }
    }
};

}  // namespace

void slot_get_shifted(int i) {
    cfg = *slot_cfg[i];
    copy_window(*slot_window[i], cfg_time_step);
    SampleRows rows;
    each_part(*slot_buffer[i], into_working, rows);
    switch (dsp::vector_width()) {
        case dsp::VectorWidth::avx512:  // the 256-bit twin: no wider one gains here
        case dsp::VectorWidth::avx2:
            dsp::slide_copy_rows_wide(rows.slot, rows.work, kRows);
            return;
        case dsp::VectorWidth::portable:
            break;
    }
    for (int r = 0; r < kRows; ++r) slide_copy_row<kKept, ALG_BLOCK>(rows.slot[r], rows.work[r]);
}

void slot_save_appended(int i) {
    *slot_cfg[i] = cfg;
    copy_window(cfg_time_step, *slot_window[i]);
    SampleRows rows;
    each_part(*slot_buffer[i], into_slot, rows);
    for (int r = 0; r < kRows; ++r)
        std::memcpy(rows.slot[r] + kKept, rows.work[r] + kKept, sizeof(double) * ALG_BLOCK);
}

void reset_slots() {
    for (int i = 0; i < ALG_SLOTS; ++i) {
        set_name(i, nullptr, kPlaceholders[i]);
        device_meet_mode[i] = 0;
        *slot_cfg[i] = struct_cfg{};
        *slot_window[i] = struct_cfg_window{};
        *slot_buffer[i] = struct_data_buffer{};
    }
    device_meet_busy = 0;
    // The working state as a free slot's, with none of init's bookkeeping.
    cfg_time_step = struct_cfg_window{};
    global_get(&cfg, &cfg_time_step, slot_cfg[0], slot_window[0], slot_buffer[0]);
}

// For the tests and benchmarks, which reach a slot's records by its number
// (the library itself goes through the tables above): the records of slot i
// (0..9).
struct_cfg *slot_cfg_of(int i) { return slot_cfg[i]; }
struct_cfg_window *slot_window_of(int i) { return slot_window[i]; }
struct_data_buffer *slot_buffer_of(int i) { return slot_buffer[i]; }
}  // namespace alg
