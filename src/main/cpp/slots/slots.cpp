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

// The one working state that all slots share. It holds a slot's data only between a get and the
// matching save, so changes that are not saved are lost when another slot is fetched.
struct_cfg cfg;
struct_cfg_window cfg_time_step;
double filt1_zf[9][4];
double filt2_zf[2][4];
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

// Filter states and samples go into the globals whatever c and w point to. The rows are copied as
// they stand, without making room for a new block.
void global_get(struct_cfg *c, struct_cfg_window *w, struct_cfg *dev_cfg, struct_cfg_window *dev_w,
                struct_data_buffer *buf) noexcept {
    *c = *dev_cfg;
    w->len2FFT = dev_w->len2FFT;
    w->initial_flag = dev_w->initial_flag;
    std::memcpy(filt1_zf, buf->filt1_zf, sizeof filt1_zf);
    std::memcpy(filt2_zf, buf->filt2_zf, sizeof filt2_zf);
    std::memcpy(g_data_raw, buf->data_raw, sizeof g_data_raw);
    std::memcpy(g_data_filt1, buf->data_filt1, sizeof g_data_filt1);
    std::memcpy(g_data_filt2, buf->data_filt2, sizeof g_data_filt2);
}

// Mirrors global_get and stores whole rows, so it does not depend on how the slot was fetched.
void global_save(struct_cfg *c, struct_cfg_window *w, struct_cfg *dev_cfg, struct_cfg_window *dev_w,
                 struct_data_buffer *buf) noexcept {
    *dev_cfg = *c;
    dev_w->len2FFT = w->len2FFT;
    dev_w->initial_flag = w->initial_flag;
    std::memcpy(buf->filt1_zf, filt1_zf, sizeof filt1_zf);
    std::memcpy(buf->filt2_zf, filt2_zf, sizeof filt2_zf);
    std::memcpy(buf->data_raw, g_data_raw, sizeof g_data_raw);
    std::memcpy(buf->data_filt1, g_data_filt1, sizeof g_data_filt1);
    std::memcpy(buf->data_filt2, g_data_filt2, sizeof g_data_filt2);
}

}  // extern "C"

namespace alg {
namespace {

constexpr int kRows = 3 * ALG_CHANNELS;  // raw, filter 1 and filter 2 rows of both channels
// Samples of a row that remain when a block is appended, and so the index where the new block
// starts.
constexpr int kKept = ALG_BUFFER - ALG_BLOCK;

// The six sample rows of the working state and of slot buffer b.
void sample_rows(struct_data_buffer *b, double *work[kRows], double *slot[kRows]) {
    double(*const w[3])[ALG_BUFFER] = {g_data_raw, g_data_filt1, g_data_filt2};
    double(*const d[3])[ALG_BUFFER] = {b->data_raw, b->data_filt1, b->data_filt2};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < ALG_CHANNELS; ++c) {
            // Rows run by signal, then by channel: raw is 0 and 1, filter 1 is 2 and 3, filter 2
            // is 4 and 5. Both lists use the same order, so entry r names the same row on each
            // side.
            work[k * ALG_CHANNELS + c] = w[k][c];
            slot[k * ALG_CHANNELS + c] = d[k][c];
        }
}

}  // namespace

// Fetches slot i and slides its rows by one block, leaving the last ALG_BLOCK samples of each
// working row for the new data. The index is not checked and must be 0 to 9.
void slot_get_shifted(int i) {
    cfg = *slot_cfg[i];
    cfg_time_step.len2FFT = slot_window[i]->len2FFT;
    cfg_time_step.initial_flag = slot_window[i]->initial_flag;
    struct_data_buffer *b = slot_buffer[i];
    std::memcpy(filt1_zf, b->filt1_zf, sizeof filt1_zf);
    std::memcpy(filt2_zf, b->filt2_zf, sizeof filt2_zf);
    double *work[kRows], *slot[kRows];
    sample_rows(b, work, slot);
#if defined(__x86_64__)
    // The vector width is asked for at run time, and the wide routine takes all six rows in one
    // call. Other machines use the loop below.
    if (dsp::vector_width() != dsp::VectorWidth::portable) {
        dsp::slide_copy_rows_wide(slot, work, kRows);
        return;
    }
#endif
    for (int r = 0; r < kRows; ++r) slide_copy_row<kKept, ALG_BLOCK>(slot[r], work[r]);
}

// Stores only the newest block of each row. The older kKept samples in the slot must already be in
// their shifted place, so call this after slot_get_shifted for the same slot, with the new block
// filled in between.
void slot_save_appended(int i) {
    *slot_cfg[i] = cfg;
    // The FFT sizes in the slot's window record are left alone, as the fetch does not read them
    // either.
    slot_window[i]->len2FFT = cfg_time_step.len2FFT;
    slot_window[i]->initial_flag = cfg_time_step.initial_flag;
    struct_data_buffer *b = slot_buffer[i];
    std::memcpy(b->filt1_zf, filt1_zf, sizeof filt1_zf);
    std::memcpy(b->filt2_zf, filt2_zf, sizeof filt2_zf);
    double *work[kRows], *slot[kRows];
    sample_rows(b, work, slot);
    for (int r = 0; r < kRows; ++r)
        std::memcpy(slot[r] + kKept, work[r] + kKept, sizeof(double) * ALG_BLOCK);
}

// Frees the owned names and returns to the state at load, with the original placeholders. The FFT
// sizes and the initial flags become zero too, until arg_initial or initAll sets them again.
void reset_slots() {
    for (int i = 0; i < ALG_SLOTS; ++i) {
        set_name(i, nullptr, kPlaceholders[i]);
        device_meet_mode[i] = 0;
        *slot_cfg[i] = struct_cfg{};
        *slot_window[i] = struct_cfg_window{};
        *slot_buffer[i] = struct_data_buffer{};
    }
    device_meet_busy = 0;
    cfg = struct_cfg{};
    cfg_time_step = struct_cfg_window{};
    std::memset(filt1_zf, 0, sizeof filt1_zf);
    std::memset(filt2_zf, 0, sizeof filt2_zf);
    std::memset(g_data_raw, 0, sizeof g_data_raw);
    std::memset(g_data_filt1, 0, sizeof g_data_filt1);
    std::memset(g_data_filt2, 0, sizeof g_data_filt2);
}

// Internal accessors for the real-time entry: the records of slot i (0..9).
struct_cfg *slot_cfg_of(int i) { return slot_cfg[i]; }
struct_cfg_window *slot_window_of(int i) { return slot_window[i]; }
struct_data_buffer *slot_buffer_of(int i) { return slot_buffer[i]; }
}  // namespace alg
