// The detector's events and their agreement with annotations in the summary and the JSON.
#include <algorithm>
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

// The median of the values (the mean of the middle two for an even count).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of the accepted spindles' properties.
std::string property_medians(const std::vector<Spindle> &spindles, bool exact) {
    if (spindles.empty()) return "-";
    std::vector<double> values[4];
    for (const Spindle &s : spindles) {
        const SpindleProperties &p = s.properties;
        for (std::size_t k = 0; k < 4; ++k)
            values[k].push_back(
                std::array<double, 4>{p.duration_s, p.peak_to_peak, p.rms, p.frequency}[k]);
    }
    return number(median(values[0]), 2, exact) + " s/" + number(median(values[1]), 1, exact) + "/" +
           number(median(values[2]), 1, exact) + " uV/" + number(median(values[3]), 2, exact) +
           " Hz";
}

// Each stage's figure, W/N1/N2/N3/R/N2+N3.
template <class Figure>
std::string by_stage(const Agreement &g, Figure figure) {
    std::string text;
    for (const StageTally &t : g.stages) text += figure(t) + "/";
    return text + figure(g.n2_n3());
}

void stage_rows(const Agreement &g, bool exact, Rows &rows) {
    rows.emplace_back("scored epochs",
                      std::to_string(g.epochs) + " of " + number(g.epoch_s, 0, false) + " s");
    rows.emplace_back("time W/N1/N2/N3/R/N2+N3 (min)", by_stage(g, [&](const StageTally &t) {
                          return number(t.seconds / 60, 1, exact);
                      }));
    rows.emplace_back("spindles W/N1/N2/N3/R/N2+N3",
                      by_stage(g, [](const StageTally &t) { return std::to_string(t.spindles); }));
    rows.emplace_back("spindles per min of stage searched", by_stage(g, [&](const StageTally &t) {
                          return optional_number(t.per_minute(), 2, exact);
                      }));
}

// The rows that follow the agreement's: the research search, the spindles' properties and,
// with a hypnogram, the stages.
void added_rows(const Replayed &r, bool exact, Rows &rows) {
    const SleepEvents &e = r.analysis.sleep_events;
    if (e.from_baseline)
        rows.emplace_back("spindle search",
                          "from the spindle baseline (--search-from-baseline; not the app's "
                          "behaviour)");
    rows.emplace_back("spindle median s/p-p/RMS/Hz", property_medians(e.spindles, exact));
    if (r.agreement && r.agreement->epoch_s > 0) stage_rows(*r.agreement, exact, rows);
}

void agreement_rows(const Agreement &g, bool exact, Rows &rows) {
    rows.emplace_back("annotations",
                      g.path + " (" + g.format + ", " + std::to_string(g.annotations) + ")");
    const std::string matched =
        "spindles TP/FP/FN (IoU >= " + number_as_given(g.match_iou, 2) + ")";
    if (g.searched && g.spindle_scoring) {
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
            rows.emplace_back(label,
                              g.spindle_scoring ? "search not started" : "no spindle scoring");
    }
    rows.emplace_back("sleep onset/persistent (s)",
                      optional_number(g.sleep_onset, 1, exact) + "/" +
                          optional_number(g.persistent_sleep, 1, exact));
    rows.emplace_back("sleep point - onset/persistent (s)",
                      optional_number(g.point_minus_onset, 1, exact) + "/" +
                          optional_number(g.point_minus_persistent, 1, exact));
}

void json_tally(std::FILE *f, const char *name, const StageTally &t) {
    std::fprintf(f, "\"%s\":{\"seconds\":", name);
    json_number(f, t.seconds);
    std::fputs(",\"searched_seconds\":", f);
    json_number(f, t.searched_seconds);
    std::fprintf(f, ",\"spindles\":%zu,\"per_minute\":", t.spindles);
    json_optional_number(f, t.per_minute());
    std::fputc('}', f);
}

// The agreement's members that follow the sleep onset's.
void json_stages(std::FILE *f, const Agreement &g) {
    std::fprintf(f, ",\"spindle_scoring\":%s,\"epoch_s\":", g.spindle_scoring ? "true" : "false");
    json_optional_number(f, g.epoch_s > 0 ? std::optional<double>(g.epoch_s) : std::nullopt);
    std::fputs(",\"stages\":", f);
    if (!(g.epoch_s > 0)) {
        std::fputs("null", f);
        return;
    }
    std::fputc('{', f);
    for (std::size_t k = 0; k < g.stages.size(); ++k) {
        if (k) std::fputc(',', f);
        json_tally(f, stage_label(static_cast<Stage>(static_cast<int>(Stage::wake) + k)),
                   g.stages[k]);
    }
    std::fputc(',', f);
    json_tally(f, "N2+N3", g.n2_n3());
    std::fputc('}', f);
}

// The members that follow the agreement: each accepted spindle's properties, and the
// research search when it was asked for.
void json_spindles(std::FILE *f, const SleepEvents &e) {
    std::fputs(",\n\"spindles\":[", f);
    for (std::size_t i = 0; i < e.spindles.size(); ++i) {
        const Spindle &s = e.spindles[i];
        const SpindleProperties &p = s.properties;
        std::fputs(i ? ",\n{\"start_s\":" : "\n{\"start_s\":", f);
        json_number(f, s.start / kRate);
        const std::pair<const char *, double> members[] = {{"end_s", s.end / kRate},
                                                           {"duration_s", p.duration_s},
                                                           {"peak_to_peak_uv", p.peak_to_peak},
                                                           {"rms_uv", p.rms},
                                                           {"frequency_hz", p.frequency}};
        for (const auto &m : members) {
            std::fprintf(f, ",\"%s\":", m.first);
            json_number(f, m.second);
        }
        std::fputc('}', f);
    }
    std::fputc(']', f);
    if (e.from_baseline)
        std::fputs(
            ",\"search_from_baseline\":\"from the spindle baseline; not the app's "
            "behaviour\"",
            f);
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
    if (r.agreement) agreement_rows(*r.agreement, exact, rows);
    added_rows(r, exact, rows);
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
        json_spindles(f, e);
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
    if (g.searched && g.spindle_scoring) {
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
    json_stages(f, g);
    std::fputc('}', f);
    json_spindles(f, e);
}

}  // namespace replay
