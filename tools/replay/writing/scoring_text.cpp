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

void stage_rows(const Agreement &g, const std::string &prefix, bool exact, Rows &rows) {
    rows.emplace_back(prefix + "scored epochs",
                      std::to_string(g.epochs) + " of " + number(g.epoch_s, 0, false) + " s");
    rows.emplace_back(
        prefix + "time W/N1/N2/N3/R/N2+N3 (min)",
        by_stage(g, [&](const StageTally &t) { return number(t.seconds / 60, 1, exact); }));
    rows.emplace_back(prefix + "spindles W/N1/N2/N3/R/N2+N3",
                      by_stage(g, [](const StageTally &t) { return std::to_string(t.spindles); }));
    rows.emplace_back(prefix + "spindles per min of stage searched",
                      by_stage(g, [&](const StageTally &t) {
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
    if (r.agreement && r.agreement->epoch_s > 0) stage_rows(*r.agreement, "", exact, rows);
}

std::string counts_text(std::size_t tp, std::size_t fp, std::size_t fn) {
    return std::to_string(tp) + "/" + std::to_string(fp) + "/" + std::to_string(fn);
}

std::string ratios_text(const Counts &c, bool exact) {
    return optional_number(c.precision, 3, exact) + "/" + optional_number(c.recall, 3, exact) +
           "/" + optional_number(c.f1, 3, exact);
}

std::string span_text(double from, double to, bool exact) {
    return number(from, 1, exact) + "-" + number(to, 1, exact);
}

// The criteria beside the counts at the threshold: any overlap, timing and overlap of the
// matched pairs, or `unavailable` (not null) saying why there are none. `prefix` names a
// scorer or a pair of them.
void criteria_rows(const SpanMatch &m, const char *unavailable, const std::string &prefix,
                   bool exact, Rows &rows) {
    const std::string labels[] = {
        prefix + "spindles TP/FP/FN (IoU > 0)", prefix + "spindle P/R/F1 (IoU > 0)",
        prefix + "onset error mean/sd (s)", prefix + "offset error mean/sd (s)",
        prefix + "mean IoU of matched pairs"};
    if (unavailable) {
        for (const std::string &label : labels) rows.emplace_back(label, unavailable);
        return;
    }
    const Counts &any = m.any_overlap;
    rows.emplace_back(labels[0], counts_text(any.tp, any.fp, any.fn));
    rows.emplace_back(labels[1], ratios_text(any, exact));
    rows.emplace_back(labels[2], optional_number(m.onset_mean, 3, exact) + "/" +
                                     optional_number(m.onset_sd, 3, exact));
    rows.emplace_back(labels[3], optional_number(m.offset_mean, 3, exact) + "/" +
                                     optional_number(m.offset_sd, 3, exact));
    rows.emplace_back(labels[4], optional_number(m.iou_mean, 3, exact));
}

// The span the figures come from and the recall over the whole scored span.
void span_rows(const Agreement &g, const std::string &prefix, bool exact, Rows &rows) {
    if (!g.spindle_scoring) {
        for (const char *label : {"evaluation span (s)", "recall over the scored span"})
            rows.emplace_back(prefix + label, "no spindle scoring");
        return;
    }
    std::string used = g.searched ? span_text(g.from_s, g.to_s, exact) : "search not started";
    if (g.span_from_s || g.span_to_s)
        used += " (score span " + span_text(g.whole_from_s, g.whole_to_s, exact) + ")";
    rows.emplace_back(prefix + "evaluation span (s)", used);
    rows.emplace_back(prefix + "recall over the scored span",
                      optional_number(g.whole_recall, 3, exact) + " (" + std::to_string(g.tp) +
                          " of " + std::to_string(g.whole_annotated) + " from " +
                          number(g.whole_from_s, 1, exact) + " s)");
}

// Why an agreement has no spindle figures (null where it has them).
const char *no_spindle_figures(const Agreement &g) {
    if (!g.spindle_scoring) return "no spindle scoring";
    return g.searched ? nullptr : "search not started";
}

void agreement_rows(const Agreement &g, const std::string &prefix, bool exact, Rows &rows) {
    rows.emplace_back(prefix + "annotations",
                      g.path + " (" + g.format + ", " + std::to_string(g.annotations) + ")");
    const std::string matched =
        prefix + "spindles TP/FP/FN (IoU >= " + number_as_given(g.match_iou, 2) + ")";
    if (const char *unavailable = no_spindle_figures(g)) {
        for (const std::string &label : {prefix + "annotated/detected spindles", matched,
                                         prefix + "spindle precision/recall/F1"})
            rows.emplace_back(label, unavailable);
    } else {
        rows.emplace_back(prefix + "annotated/detected spindles",
                          std::to_string(g.annotated) + "/" + std::to_string(g.detected) +
                              " (from " + number(g.from_s, 1, exact) + " s)");
        rows.emplace_back(matched, counts_text(g.tp, g.fp, g.fn));
        Counts c;
        c.precision = g.precision;
        c.recall = g.recall;
        c.f1 = g.f1;
        rows.emplace_back(prefix + "spindle precision/recall/F1", ratios_text(c, exact));
    }
    rows.emplace_back(prefix + "sleep onset/persistent (s)",
                      optional_number(g.sleep_onset, 1, exact) + "/" +
                          optional_number(g.persistent_sleep, 1, exact));
    rows.emplace_back(prefix + "sleep point - onset/persistent (s)",
                      optional_number(g.point_minus_onset, 1, exact) + "/" +
                          optional_number(g.point_minus_persistent, 1, exact));
}

// The rows of the other criteria, the evaluation span and the whole span's recall.
void evaluation_rows(const Agreement &g, const std::string &prefix, bool exact, Rows &rows) {
    criteria_rows(g.spindles, no_spindle_figures(g), prefix, exact, rows);
    span_rows(g, prefix, exact, rows);
}

// Two scorers against each other on the detector's evaluation span, the first the reference.
void pair_rows(const ScorerPair &p, bool exact, Rows &rows) {
    const std::string prefix = p.reference + " vs " + p.test + ": ";
    const std::string labels[] = {
        prefix + "spindles of each",
        prefix + "spindles TP/FP/FN (IoU >= " + number_as_given(p.match_iou, 2) + ")",
        prefix + "spindle precision/recall/F1"};
    if (!p.searched) {
        for (const std::string &label : labels) rows.emplace_back(label, "search not started");
    } else {
        rows.emplace_back(labels[0], std::to_string(p.spindles.annotated) + "/" +
                                         std::to_string(p.spindles.detected) + " (" +
                                         span_text(p.from_s, p.to_s, exact) + " s)");
        rows.emplace_back(labels[1], counts_text(p.matched.tp, p.matched.fp, p.matched.fn));
        rows.emplace_back(labels[2], ratios_text(p.matched, exact));
    }
    criteria_rows(p.spindles, p.searched ? nullptr : "search not started", prefix, exact, rows);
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

// A spindle's properties as members, each null without them (`p` null).
void json_properties(std::FILE *f, const SpindleProperties *p) {
    for (const auto &m : kPropertyMembers) {
        std::fprintf(f, ",\"%s\":", m.first);
        if (p)
            json_number(f, p->*m.second);
        else
            std::fputs("null", f);
    }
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
        std::fputs(",\"end_s\":", f);
        json_number(f, s.end / kRate);
        json_properties(f, &p);
        std::fputc('}', f);
    }
    std::fputc(']', f);
    if (e.from_baseline)
        std::fputs(
            ",\"search_from_baseline\":\"from the spindle baseline; not the app's "
            "behaviour\"",
            f);
}

void json_counts(std::FILE *f, const Counts &c) {
    std::fprintf(f, "{\"tp\":%zu,\"fp\":%zu,\"fn\":%zu", c.tp, c.fp, c.fn);
    const std::pair<const char *, const std::optional<double> *> ratios[] = {
        {"precision", &c.precision}, {"recall", &c.recall}, {"f1", &c.f1}};
    for (const auto &r : ratios) {
        std::fprintf(f, ",\"%s\":", r.first);
        json_optional_number(f, *r.second);
    }
    std::fputc('}', f);
}

// The members of the criteria beside the counts at the threshold.
void json_criteria(std::FILE *f, const SpanMatch &m) {
    std::fputs(",\"any_overlap\":", f);
    json_counts(f, m.any_overlap);
    std::fprintf(f, ",\"timing\":{\"pairs\":%zu", m.pairs);
    const std::pair<const char *, const std::optional<double> *> timing[] = {
        {"onset_error_mean_s", &m.onset_mean},
        {"onset_error_sd_s", &m.onset_sd},
        {"offset_error_mean_s", &m.offset_mean},
        {"offset_error_sd_s", &m.offset_sd},
        {"iou_mean", &m.iou_mean}};
    for (const auto &t : timing) {
        std::fprintf(f, ",\"%s\":", t.first);
        json_optional_number(f, *t.second);
    }
    std::fputs("},\"f1_by_iou\":[", f);
    for (int k = 0; k < kIouSteps; ++k) {
        std::fputs(k ? ",{\"iou\":" : "{\"iou\":", f);
        json_number(f, (k + 1) / 10.0);
        std::fputs(",\"f1\":", f);
        json_optional_number(f, m.f1_at[k]);
        std::fputc('}', f);
    }
    std::fputc(']', f);
}

void json_agreement(std::FILE *f, const Agreement &g) {
    std::fputs("{\"annotations\":", f);
    json_string(f, g.path);
    std::fputs(",\"format\":", f);
    json_string(f, g.format);
    std::fprintf(f, ",\"annotation_count\":%zu,\"spindle_label\":", g.annotations);
    json_string(f, g.spindle_label);
    std::fputs(",\"match_iou\":", f);
    json_number(f, g.match_iou);
    std::fprintf(f, ",\"searched\":%s", g.searched ? "true" : "false");
    if (!no_spindle_figures(g)) {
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
    std::fputs(",\"scorer\":", f);
    json_string(f, g.scorer);
    std::fputs(",\"score_span\":", f);
    if (g.span_from_s || g.span_to_s) {
        std::fputs("{\"from_s\":", f);
        json_optional_number(f, g.span_from_s);
        std::fputs(",\"to_s\":", f);
        json_optional_number(f, g.span_to_s);
        std::fputc('}', f);
    } else {
        std::fputs("null", f);
    }
    std::fputs(",\"whole_span\":", f);
    if (g.spindle_scoring) {
        std::fputs("{\"from_s\":", f);
        json_number(f, g.whole_from_s);
        std::fputs(",\"to_s\":", f);
        json_number(f, g.whole_to_s);
        std::fprintf(f, ",\"annotated\":%zu,\"recall\":", g.whole_annotated);
        json_optional_number(f, g.whole_recall);
        std::fputc('}', f);
    } else {
        std::fputs("null", f);
    }
    if (!no_spindle_figures(g)) json_criteria(f, g.spindles);
    std::fputc('}', f);
}

void json_pair(std::FILE *f, const ScorerPair &p) {
    std::fputs("{\"reference\":", f);
    json_string(f, p.reference);
    std::fputs(",\"test\":", f);
    json_string(f, p.test);
    std::fputs(",\"match_iou\":", f);
    json_number(f, p.match_iou);
    std::fprintf(f, ",\"searched\":%s", p.searched ? "true" : "false");
    if (p.searched) {
        std::fputs(",\"from_s\":", f);
        json_number(f, p.from_s);
        std::fputs(",\"to_s\":", f);
        json_number(f, p.to_s);
        std::fprintf(f, ",\"annotated\":%zu,\"detected\":%zu,\"matched\":", p.spindles.annotated,
                     p.spindles.detected);
        json_counts(f, p.matched);
        json_criteria(f, p.spindles);
    }
    std::fputc('}', f);
}

void json_match(std::FILE *f, const MatchRow &m) {
    std::fputs("{\"scorer\":", f);
    json_string(f, m.scorer);
    std::fputs(",\"source\":", f);
    json_string(f, m.source);
    std::fprintf(f, ",\"index\":%zu,\"start_s\":", m.index);
    json_number(f, m.start_s);
    std::fputs(",\"end_s\":", f);
    json_number(f, m.end_s);
    std::fprintf(f, ",\"status\":\"%s\",\"partner\":", m.status);
    if (m.partner)
        std::fprintf(f, "%zu", *m.partner);
    else
        std::fputs("null", f);
    const std::pair<const char *, const std::optional<double> *> values[] = {
        {"iou", &m.iou}, {"onset_error_s", &m.onset_error}, {"offset_error_s", &m.offset_error}};
    for (const auto &v : values) {
        std::fprintf(f, ",\"%s\":", v.first);
        json_optional_number(f, *v.second);
    }
    std::fputs(",\"stage\":", f);
    if (m.stage == Stage::none)
        std::fputs("null", f);
    else
        json_string(f, stage_label(m.stage));
    json_properties(f, m.properties ? &*m.properties : nullptr);
    std::fputc('}', f);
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
    if (r.agreement && !r.other_scorers.empty()) {
        std::string names = r.agreement->scorer;
        for (const Agreement &g : r.other_scorers) names += ", " + g.scorer;
        rows.emplace_back("scorers", names);
    }
    if (r.agreement) agreement_rows(*r.agreement, "", exact, rows);
    added_rows(r, exact, rows);
    if (r.agreement) evaluation_rows(*r.agreement, "", exact, rows);
    for (const Agreement &g : r.other_scorers) {
        const std::string prefix = g.scorer + ": ";
        agreement_rows(g, prefix, exact, rows);
        if (g.epoch_s > 0) stage_rows(g, prefix, exact, rows);
        evaluation_rows(g, prefix, exact, rows);
    }
    for (const ScorerPair &p : r.scorer_pairs) pair_rows(p, exact, rows);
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
    if (r.agreement)
        json_agreement(f, *r.agreement);
    else
        std::fputs("null", f);
    json_spindles(f, e);
    if (!r.agreement && r.other_scorers.empty()) return;
    std::fputs(",\n\"other_scorers\":[", f);
    for (std::size_t k = 0; k < r.other_scorers.size(); ++k) {
        if (k) std::fputc(',', f);
        json_agreement(f, r.other_scorers[k]);
    }
    std::fputs("],\n\"scorer_pairs\":[", f);
    for (std::size_t k = 0; k < r.scorer_pairs.size(); ++k) {
        if (k) std::fputc(',', f);
        json_pair(f, r.scorer_pairs[k]);
    }
    std::fputs("],\n\"matches\":[", f);
    for (std::size_t k = 0; k < r.matches.size(); ++k) {
        std::fputs(k ? ",\n" : "\n", f);
        json_match(f, r.matches[k]);
    }
    std::fputc(']', f);
}

std::string matches_csv(const std::vector<MatchRow> &rows) {
    TextStream out;
    std::fputs(kMatchesHeader, out.f);
    std::fputc('\n', out.f);
    auto cell = [&out](const std::optional<double> &v) {
        std::fputc(',', out.f);
        if (v) put_number(out.f, *v);
    };
    for (const MatchRow &m : rows) {
        std::fprintf(out.f, "%s,%s,%zu", m.scorer.c_str(), m.source.c_str(), m.index);
        cell(m.start_s);
        cell(m.end_s);
        std::fprintf(out.f, ",%s,", m.status);
        if (m.partner) std::fprintf(out.f, "%zu", *m.partner);
        cell(m.iou);
        cell(m.onset_error);
        cell(m.offset_error);
        std::fprintf(out.f, ",%s", stage_label(m.stage));
        for (const auto &p : kPropertyMembers)
            cell(m.properties ? std::optional<double>((*m.properties).*p.second) : std::nullopt);
        std::fputc('\n', out.f);
    }
    return out.str();
}

}  // namespace replay
