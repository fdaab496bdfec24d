// The detector's clock, the start and end of spindles, the catch of accepted
// spindles and the sleep point derived from it.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "alg_algorithm.h"
#include "sleep/sleep_internal.h"

// Turns the features of each block into one result, the sleep point. The clock moves first, then
// the features are refreshed, then spindles are timed against that clock. No spindle is timed
// until one of the two spectral tests has fired and set start_count. After that the spindle
// measure opens and closes spindles by crossing its threshold, and those of accepted length enter
// a short history in cfg_spindle. Once that history is full, the spindle before the newest gives
// the sleep point, which then stays until a reset.
static_assert(std::is_standard_layout<struct_cfg_s>::value, "plain record");
static_assert(sizeof(struct_cfg_s) == 7 * sizeof(int), "seven ints");
static_assert(offsetof(struct_cfg_s, bad_flag) == 6 * sizeof(int), "bad_flag last");
static_assert(std::is_standard_layout<struct_cfg_spindle>::value, "plain record");
// Offsets where doubles are 8-byte aligned (every 64-bit target and 32-bit ARM).
static_assert(alignof(double) != 8 || (offsetof(struct_cfg_spindle, start_count) == 32 &&
                                       offsetof(struct_cfg_spindle, spindle_catch) == 36 &&
                                       offsetof(struct_cfg_spindle, psd_catch) == 64 &&
                                       offsetof(struct_cfg_spindle, psd_med_catch) == 2944 &&
                                       offsetof(struct_cfg_spindle, spindle_rms) == 3032 &&
                                       offsetof(struct_cfg_spindle, spindle_rms_catch) == 3040 &&
                                       offsetof(struct_cfg_spindle, sp_start_ind) == 18040 &&
                                       offsetof(struct_cfg_spindle, rms_base) == 18048 &&
                                       offsetof(struct_cfg_spindle, sleep_point) == 18056 &&
                                       offsetof(struct_cfg_spindle, psd_std) == 18064 &&
                                       offsetof(struct_cfg_spindle, psd_high) == 18072 &&
                                       sizeof(struct_cfg_spindle) == 18080),
              "record layout");

namespace alg {
namespace sleep {
namespace {

constexpr int kCatch = ALG_SLEEP_SPINDLES;
// With 16 blocks to a 256-sample step, lengths are multiples of 16, so those that pass run from
// 256 to 736.
constexpr int kMinSpindle = 251;  // samples, both ends accepted
constexpr int kMaxSpindle = 749;
constexpr int kIsolated = 7501;  // samples: just over 30 s

// Clock arithmetic wraps instead of overflowing (it never does in a recording
// of less than three months).
int clock_add(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
int clock_sub(int a, int b) {
    // Elapsed time stays right across a wrap: -2147483640 minus 2147483640 gives 16.
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

void accept_spindle(struct_cfg_spindle &sp, int t) {
    int *c = sp.spindle_catch;
    std::memmove(c, c + 1, sizeof(int) * (kCatch - 1));
    c[kCatch - 1] = t;
    // With c[3] = 50000, c[4] = 60000 and t = 70000 both gaps are 10000, so 60000 is dropped and
    // 50000 moves up to c[4].
    if (clock_sub(t, c[4]) >= kIsolated && clock_sub(c[4], c[3]) >= kIsolated) {
        // The previous spindle stands alone: this one takes its place.
        std::memmove(c + 1, c, sizeof(int) * 4);
        // Zero marks an empty place, so the history counts as not full until another spindle is
        // accepted.
        c[0] = 0;
    } else if (c[0] != 0 && sp.sleep_point == 0) {
        sp.sleep_point = c[4];
    }
}

}  // namespace
}  // namespace sleep
}  // namespace alg

extern "C" {

int g_time_index;

// Leaves the filters, the windows, cfg_s, rms_base and psd_std as they are; reset_detector clears
// those too.
void reset_sleep(void) noexcept {
    struct_cfg_spindle &sp = cfg_spindle;
    g_time_index = 0;
    std::memset(sp.psd_downtrend, 0, sizeof sp.psd_downtrend);
    std::memset(sp.psd_stability, 0, sizeof sp.psd_stability);
    sp.start_count = 0;
    std::memset(sp.spindle_catch, 0, sizeof sp.spindle_catch);
    std::memset(sp.psd_catch, 0, sizeof sp.psd_catch);
    std::memset(sp.psd_med_catch, 0, sizeof sp.psd_med_catch);
    sp.spindle_rms = 0;
    std::memset(sp.spindle_rms_catch, 0, sizeof sp.spindle_rms_catch);
    sp.sp_start_ind = 0;
    sp.sleep_point = 0;
    sp.psd_high = 0;
}

int sleep_detect(const double (*indata)[ALG_SLEEP_BLOCK]) noexcept {
    g_time_index = alg::sleep::clock_add(g_time_index, alg::sleep::kBlock);
    spindle_feature(indata, alg::sleep::kBlock);
    spindle_recognize();
    return cfg_spindle.sleep_point;
}

void spindle_recognize(void) noexcept {
    using namespace alg::sleep;
    struct_cfg_spindle &sp = cfg_spindle;
    const bool downtrend_new = sp.psd_downtrend[0] == 0 && sp.psd_downtrend[1] > 0;
    const bool stability_new = sp.psd_stability[0] == 0 && sp.psd_stability[1] > 0;
    // Dates a test back to where the newer half of the history begins. From a full reset, 360
    // steps fill the history at sample 92160, which gives 46080.
    const int test_time = clock_sub(g_time_index, kTestLag);
    if (cfg_s.psd_timer == 1 && sp.start_count == 0 && (downtrend_new || stability_new))
        sp.start_count = test_time;
    // A nonzero entry 0 marks the result as already dated, so later blocks do not date it again.
    if (downtrend_new) sp.psd_downtrend[0] = test_time;
    if (stability_new) sp.psd_stability[0] = test_time;

    if (sp.start_count < 1) return;

    if (sp.spindle_rms > sp.rms_base && sp.sp_start_ind == 0) sp.sp_start_ind = g_time_index;
    // A measure equal to the threshold neither opens nor closes a spindle. A bad block leaves
    // spindle_rms unchanged, so an open spindle can run on through it.
    if (sp.spindle_rms < sp.rms_base && sp.sp_start_ind != 0) {
        const int d = clock_sub(g_time_index, sp.sp_start_ind);
        if (d >= kMinSpindle && d <= kMaxSpindle) accept_spindle(sp, g_time_index);
        // Cleared for rejected lengths as well, so that the next crossing can open a new spindle.
        sp.sp_start_ind = 0;
    }
}

}  // extern "C"

void alg::sleep::reset_detector() {
    cfg_s = struct_cfg_s{};
    cfg_spindle = struct_cfg_spindle{};
    std::memset(filt1_zf_sleep, 0, sizeof filt1_zf_sleep);
    std::memset(filt2_zf_s, 0, sizeof filt2_zf_s);
    std::memset(g_data_filt1_s, 0, sizeof g_data_filt1_s);
    std::memset(g_data_filt2_s, 0, sizeof g_data_filt2_s);
    g_time_index = 0;
}
