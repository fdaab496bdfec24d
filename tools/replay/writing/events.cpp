// The events output: the detector's events in time order, one CSV line each.
#include "writing/events.h"

#include <algorithm>

#include "reading/recording.h"
#include "writing/number.h"

namespace replay {

namespace {

std::string seconds_text(double s) {
    TextStream out;
    put_number(out.f, s);
    return out.str();
}

}  // namespace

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
        std::fprintf(out.f, ",%s\n", e.detail.c_str());
    }
    return out.str();
}

}  // namespace replay
