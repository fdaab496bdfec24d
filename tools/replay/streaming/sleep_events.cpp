// The detector's events from its exported state: a spindle is accepted in the block whose
// clock its end time is (the newest entry of spindle_catch), and it started where the
// candidate read after the block before had started. While a candidate is open, the newest
// block of the band-passed feature channel is kept after each block, so that a spindle's
// properties come from the detector's own signal even where it outlasts the exported window.
#include "streaming/sleep_events.h"

#include <algorithm>
#include <cmath>

#include "alg_algorithm.h"
#include "reading/recording.h"

namespace replay {

const char kBaselineSearch[] = "baseline (not the app's behaviour)";

namespace {

constexpr int kNewest = ALG_SLEEP_SPINDLES - 1;  // spindle_catch's newest entry
// A candidate longer than this is never accepted: nothing of it needs keeping.
constexpr std::size_t kLongestKept = 752;

}  // namespace

SpindleProperties properties_of(const double *band, std::size_t n) {
    SpindleProperties p;
    p.duration_s = static_cast<double>(n) / kRate;
    if (n == 0) return p;
    const auto [low, high] = std::minmax_element(band, band + n);
    p.peak_to_peak = *high - *low;
    double squares = 0;
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        squares += band[i] * band[i];
        if (i > 0 && (band[i - 1] < 0) != (band[i] < 0)) ++crossings;
    }
    p.rms = std::sqrt(squares / static_cast<double>(n));
    p.frequency = static_cast<double>(crossings) / 2.0 / p.duration_s;
    return p;
}

// At the first block whose threshold update used a full history of this recording's
// measures (the history is cleared by the reset; the update runs when the block counter was
// 0, so it reads 1 after the block), counting starts at this block's clock: recognition runs
// from the next block on.
void SleepEvents::start_from_baseline() {
    if (cfg_spindle.start_count != 0 || cfg_spindle.spindle_rms_catch[0] == 0 || cfg_s.count != 1)
        return;
    cfg_spindle.start_count = g_time_index;
}

void SleepEvents::after_block() {
    if (from_baseline) start_from_baseline();
    const struct_cfg_spindle &sp = cfg_spindle;
    fed = g_time_index;
    if (search_from == 0 && sp.start_count != 0) {
        search_from = g_time_index;
        const bool downtrend = sp.psd_downtrend[0] != 0, stability = sp.psd_stability[0] != 0;
        search_test = !downtrend && !stability ? kBaselineSearch
                      : downtrend && stability ? "downtrend and stability"
                      : downtrend              ? "downtrend"
                                               : "stability";
    }
    if (candidate != 0 && band_.size() < kLongestKept) {
        const double *newest = g_data_filt2_s[0] + ALG_SLEEP_WINDOW - ALG_SLEEP_BLOCK;
        band_.insert(band_.end(), newest, newest + ALG_SLEEP_BLOCK);
    }
    if (g_time_index != 0 && sp.spindle_catch[kNewest] == g_time_index)
        spindles.push_back({candidate, g_time_index, properties_of(band_.data(), band_.size())});
    if (sp.sp_start_ind != candidate) band_.clear();
    candidate = sp.sp_start_ind;
}

double SleepEvents::per_minute() const {
    if (search_from == 0 || fed <= search_from) return 0;
    return static_cast<double>(spindles.size()) * 60.0 * kRate /
           static_cast<double>(fed - search_from);
}

}  // namespace replay
