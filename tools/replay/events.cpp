// The detector's events from its exported state: a spindle is accepted in the block whose
// clock its end time is (the newest entry of spindle_catch), and it started where the
// candidate read after the block before had started.
#include "events.h"

#include <algorithm>

#include "alg_algorithm.h"
#include "recording.h"
#include "text.h"

namespace replay {

namespace {

constexpr int kNewest = ALG_SLEEP_SPINDLES - 1;  // spindle_catch's newest entry

std::string seconds_text(double s) {
    TextStream out;
    put_number(out.f, s);
    return out.str();
}

}  // namespace

// Must run once after each block, because it compares the state left by this block with the
// candidate remembered from the one before.
void SleepEvents::after_block() {
    const struct_cfg_spindle &sp = cfg_spindle;
    fed = g_time_index;
    // Taken once: after search_from is set, later blocks leave it and search_test alone.
    if (search_from == 0 && sp.start_count != 0) {
        search_from = g_time_index;
        const bool downtrend = sp.psd_downtrend[0] != 0, stability = sp.psd_stability[0] != 0;
        search_test = downtrend && stability ? "downtrend and stability"
                      : downtrend            ? "downtrend"
                                             : "stability";
    }
    // An entry from an earlier block no longer equals the clock, so a spindle is not added again.
    // A clock of 0 is left out because an entry of 0 would match it.
    if (g_time_index != 0 && sp.spindle_catch[kNewest] == g_time_index)
        spindles.push_back({candidate, g_time_index});
    // Updated after the test above, which needs the start as it stood before this block.
    candidate = sp.sp_start_ind;
}

// For example, 5 spindles in 30000 samples of search at 250 Hz, which is two minutes, give 5 * 60
// * 250 / 30000 = 2.5.
double SleepEvents::per_minute() const {
    if (search_from == 0 || fed <= search_from) return 0;
    return static_cast<double>(spindles.size()) * 60.0 * kRate /
           static_cast<double>(fed - search_from);
}

std::vector<Event> event_list(const SleepEvents &e, int sleep_point) {
    std::vector<Event> out;
    if (e.search_from != 0)
        out.push_back(
            {"search_start", e.search_from / kRate, e.search_from / kRate, e.search_test});
    for (const Spindle &s : e.spindles)
        out.push_back(
            {"spindle", s.start / kRate, s.end / kRate, seconds_text((s.end - s.start) / kRate)});
    if (sleep_point > 0)
        out.push_back({"sleep", sleep_point / kRate, sleep_point / kRate, "sleep point"});
    // Stability keeps the order of insertion for equal start times, so the search start precedes a
    // spindle that begins at the same sample.
    std::stable_sort(out.begin(), out.end(),
                     [](const Event &a, const Event &b) { return a.start_s < b.start_s; });
    return out;
}

std::string events_csv(const std::vector<Event> &events) {
    TextStream out;
    std::fputs("kind,start_s,end_s,detail\n", out.f);
    for (const Event &e : events) {
        std::fprintf(out.f, "%s,", e.kind.c_str());
        put_number(out.f, e.start_s);
        std::fputc(',', out.f);
        put_number(out.f, e.end_s);
        // The detail is written without quotes, so the texts made in event_list must not contain
        // commas.
        std::fprintf(out.f, ",%s\n", e.detail.c_str());
    }
    return out.str();
}

}  // namespace replay
