// The detector's events and their agreement with annotations in the summary and the JSON.
#include <cstdio>

#include "writing/events.h"
#include "writing/json_report.h"
#include "writing/number.h"
#include "writing/summary.h"

namespace replay {

namespace {

std::string optional_number(const std::optional<double> &v, int decimals, bool exact) {
    return v ? number(*v, decimals, exact) : "-";
}

void json_optional_number(std::FILE *f, const std::optional<double> &v) {
    if (v)
        json_number(f, *v);
    else
        std::fputs("null", f);
}

}  // namespace

void scoring_rows(const Replayed &r, bool exact, Rows &rows) {
    const Analysis &a = r.analysis;
    const SleepEvents &e = a.sleep_events;
    std::string accepted = std::to_string(e.spindles.size());
    if (e.search_from == 0)
        accepted += " (search not started)";
    else
        accepted += " (" + number(e.per_minute(), 2, exact) + " per min from " +
                    number(e.search_from / kRate, 1, exact) + " s)";
    rows.emplace_back("spindles accepted", accepted);
    if (!r.agreement) return;
    const Agreement &g = *r.agreement;
    rows.emplace_back("annotations",
                      g.path + " (" + g.format + ", " + std::to_string(g.annotations) + ")");
    const std::string matched =
        "spindles TP/FP/FN (IoU >= " + number_as_given(g.match_iou, 2) + ")";
    if (g.searched) {
        rows.emplace_back("annotated/detected spindles",
                          std::to_string(g.annotated) + "/" + std::to_string(g.detected) +
                              " (from " + number(g.from_s, 1, exact) + " s)");
        rows.emplace_back(matched, std::to_string(g.tp) + "/" + std::to_string(g.fp) + "/" +
                                       std::to_string(g.fn));
        rows.emplace_back("spindle precision/recall/F1", optional_number(g.precision, 3, exact) +
                                                             "/" +
                                                             optional_number(g.recall, 3, exact) +
                                                             "/" + optional_number(g.f1, 3, exact));
    } else {
        for (const std::string &label : {std::string("annotated/detected spindles"), matched,
                                         std::string("spindle precision/recall/F1")})
            rows.emplace_back(label, "search not started");
    }
    rows.emplace_back("sleep onset/persistent (s)",
                      optional_number(g.sleep_onset, 1, exact) + "/" +
                          optional_number(g.persistent_sleep, 1, exact));
    rows.emplace_back("sleep point - onset/persistent (s)",
                      optional_number(g.point_minus_onset, 1, exact) + "/" +
                          optional_number(g.point_minus_persistent, 1, exact));
}

void json_scoring(std::FILE *f, const Replayed &r) {
    const Analysis &a = r.analysis;
    const SleepEvents &e = a.sleep_events;
    std::fputs("\"events\":[", f);
    std::vector<Event> events = event_list(e, a.sleep_point);
    for (std::size_t i = 0; i < events.size(); ++i) {
        std::fputs(i ? ",\n{\"kind\":" : "\n{\"kind\":", f);
        json_string(f, events[i].kind);
        std::fputs(",\"start_s\":", f);
        json_number(f, events[i].start_s);
        std::fputs(",\"end_s\":", f);
        json_number(f, events[i].end_s);
        std::fputs(",\"detail\":", f);
        json_string(f, events[i].detail);
        std::fputc('}', f);
    }
    std::fprintf(f, "],\n\"spindles_accepted\":%zu,\"spindles_per_minute\":", e.spindles.size());
    json_optional_number(f, e.search_from ? std::optional<double>(e.per_minute()) : std::nullopt);
    std::fputs(",\"search_start_s\":", f);
    json_optional_number(
        f, e.search_from ? std::optional<double>(e.search_from / kRate) : std::nullopt);
    std::fputs(",\n\"agreement\":", f);
    if (!r.agreement) {
        std::fputs("null", f);
        return;
    }
    const Agreement &g = *r.agreement;
    std::fputs("{\"annotations\":", f);
    json_string(f, g.path);
    std::fputs(",\"format\":", f);
    json_string(f, g.format);
    std::fprintf(f, ",\"annotation_count\":%zu,\"spindle_label\":", g.annotations);
    json_string(f, g.spindle_label);
    std::fputs(",\"match_iou\":", f);
    json_number(f, g.match_iou);
    std::fprintf(f, ",\"searched\":%s", g.searched ? "true" : "false");
    if (g.searched) {
        std::fputs(",\"from_s\":", f);
        json_number(f, g.from_s);
        std::fputs(",\"to_s\":", f);
        json_number(f, g.to_s);
        std::fprintf(f, ",\"annotated\":%zu,\"detected\":%zu,\"tp\":%zu,\"fp\":%zu,\"fn\":%zu",
                     g.annotated, g.detected, g.tp, g.fp, g.fn);
        const std::pair<const char *, const std::optional<double> *> ratios[] = {
            {"precision", &g.precision}, {"recall", &g.recall}, {"f1", &g.f1}};
        for (const auto &r : ratios) {
            std::fprintf(f, ",\"%s\":", r.first);
            json_optional_number(f, *r.second);
        }
    }
    std::fprintf(f, ",\"epochs\":%zu", g.epochs);
    const std::pair<const char *, const std::optional<double> *> times[] = {
        {"sleep_onset_s", &g.sleep_onset},
        {"persistent_sleep_s", &g.persistent_sleep},
        {"sleep_point_minus_onset_s", &g.point_minus_onset},
        {"sleep_point_minus_persistent_s", &g.point_minus_persistent}};
    for (const auto &t : times) {
        std::fprintf(f, ",\"%s\":", t.first);
        json_optional_number(f, *t.second);
    }
    std::fputc('}', f);
}

}  // namespace replay
