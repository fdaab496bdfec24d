// The detector's events from its exported state: a spindle is accepted in the block whose
// clock its end time is (the newest entry of spindle_catch), and it started where the
// candidate read after the block before had started.
#include "streaming/sleep_events.h"

#include "alg_algorithm.h"
#include "reading/recording.h"

namespace replay {

namespace {

constexpr int kNewest = ALG_SLEEP_SPINDLES - 1;  // spindle_catch's newest entry

}  // namespace

void SleepEvents::after_block() {
    const struct_cfg_spindle &sp = cfg_spindle;
    fed = g_time_index;
    if (search_from == 0 && sp.start_count != 0) {
        search_from = g_time_index;
        const bool downtrend = sp.psd_downtrend[0] != 0, stability = sp.psd_stability[0] != 0;
        search_test = downtrend && stability ? "downtrend and stability"
                      : downtrend            ? "downtrend"
                                             : "stability";
    }
    if (g_time_index != 0 && sp.spindle_catch[kNewest] == g_time_index)
        spindles.push_back({candidate, g_time_index});
    candidate = sp.sp_start_ind;
}

double SleepEvents::per_minute() const {
    if (search_from == 0 || fed <= search_from) return 0;
    return static_cast<double>(spindles.size()) * 60.0 * kRate /
           static_cast<double>(fed - search_from);
}

}  // namespace replay
