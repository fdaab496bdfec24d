// The sleep detector's events as a list and as the events output.
#ifndef REPLAY_WRITING_EVENTS_H
#define REPLAY_WRITING_EVENTS_H

#include <string>
#include <utility>
#include <vector>

#include "scoring/agreement.h"
#include "streaming/sleep_events.h"

namespace replay {

// One line of the events output.
struct Event {
    std::string kind;  // "search_start", "spindle", "sleep"
    double start_s, end_s;
    std::string detail;
};

// The events in time order (a spindle before a sleep point at its end).
std::vector<Event> event_list(const SleepEvents &e, int sleep_point);

// kind,start_s,end_s,detail: one line per event.
std::string events_csv(const std::vector<Event> &events);

// The properties of a detected spindle as the JSON and the matched events name them, in
// their order.
constexpr std::pair<const char *, double SpindleProperties::*> kPropertyMembers[] = {
    {"duration_s", &SpindleProperties::duration_s},
    {"peak_to_peak_uv", &SpindleProperties::peak_to_peak},
    {"rms_uv", &SpindleProperties::rms},
    {"frequency_hz", &SpindleProperties::frequency}};

// The columns of the matched events: the properties (kPropertyMembers) of a detection last.
constexpr char kMatchesHeader[] =
    "scorer,source,index,start_s,end_s,status,partner,iou,onset_error_s,offset_error_s,stage,"
    "duration_s,peak_to_peak_uv,rms_uv,frequency_hz";

// The matched events, one line each.
std::string matches_csv(const std::vector<MatchRow> &rows);

}  // namespace replay

#endif
