// The study table: one list of columns and cells makes the header and every row.
#include "study/table.h"

#include "writing/number.h"

namespace replay {

namespace {

std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string number_cell(double v) {
    TextStream t;
    put_number(t.f, v);
    return t.str();
}

template <class T>
std::string optional_cell(const std::optional<T> &v) {
    return v ? number_cell(static_cast<double>(*v)) : "";
}

const Recording &rec(const StudyRow &r) { return r.replayed->rec; }
const Report &report(const StudyRow &r) { return r.replayed->analysis.report; }

std::string index_mean(const StudyRow &r, int k) { return optional_cell(report(r).index_mean[k]); }
std::string relative(const StudyRow &r, int k) {
    return optional_cell(report(r).valid_relative[k]);
}

template <class T>
std::string score(const std::optional<ScoreCurve> &curve, T ScoreCurve::*field) {
    return curve ? number_cell(static_cast<double>((*curve).*field)) : "";
}

std::string coherence(const StudyRow &r, std::size_t band) {
    const auto &c = report(r).coherence;
    return c ? number_cell((*c)[band]) : "";
}

// Agreement with the paired annotations: empty without them; the spindle counts also where
// the detector's search never began.
std::string count(const StudyRow &r, std::size_t Agreement::*field) {
    const std::optional<Agreement> &g = r.replayed->agreement;
    return g && g->searched ? number_cell(static_cast<double>((*g).*field)) : "";
}

std::string measure(const StudyRow &r, std::optional<double> Agreement::*field) {
    const std::optional<Agreement> &g = r.replayed->agreement;
    return g ? optional_cell((*g).*field) : "";
}

std::string timing(const StudyRow &r, std::optional<double> SpanMatch::*field) {
    const std::optional<Agreement> &g = r.replayed->agreement;
    return g && g->searched ? optional_cell(g->spindles.*field) : "";
}

// The first two scorers against each other (the human ceiling of the first scorer's F1);
// empty where either has no file.
std::string scorer_pair_f1(const StudyRow &r) {
    for (const ScorerPair &p : r.replayed->scorer_pairs)
        if (p.reference_at == 0 && p.test_at == 1) return optional_cell(p.matched.f1);
    return "";
}

constexpr CellKind kText = CellKind::text, kNumber = CellKind::real, kInteger = CellKind::integer;

}  // namespace

// The columns in their order; the cells of numbers as put_number writes them, empty where
// the report has none.
const StudyColumn kStudyColumns[] = {
    {"path", kText, [](const StudyRow &r) { return csv_field(r.path); }},
    {"name", kText, [](const StudyRow &r) { return csv_field(r.name); }},
    {"status", kText, [](const StudyRow &r) { return std::string(r.ok ? "ok" : "failed"); }},
    {"error", kText, [](const StudyRow &r) { return csv_field(r.error); }},
    {"format", kText, [](const StudyRow &r) { return csv_field(rec(r).format); }},
    {"duration_s", kNumber,
     [](const StudyRow &r) { return number_cell(static_cast<double>(rec(r).length()) / kRate); }},
    {"source_rate_hz", kNumber, [](const StudyRow &r) { return number_cell(rec(r).source_rate); }},
    {"windows", kInteger,
     [](const StudyRow &r) { return number_cell(static_cast<double>(report(r).windows)); }},
    {"good_windows", kInteger,
     [](const StudyRow &r) { return number_cell(static_cast<double>(report(r).valid)); }},
    {"good_share_pct", kNumber,
     [](const StudyRow &r) {
         const Report &rep = report(r);
         return rep.windows ? number_cell(100.0 * static_cast<double>(rep.valid) /
                                          static_cast<double>(rep.windows))
                            : "";
     }},
    {"mean_mindfulness", kNumber, [](const StudyRow &r) { return index_mean(r, 0); }},
    {"mean_focus", kNumber, [](const StudyRow &r) { return index_mean(r, 1); }},
    {"mean_emotion", kNumber, [](const StudyRow &r) { return index_mean(r, 2); }},
    {"mean_stress", kNumber, [](const StudyRow &r) { return index_mean(r, 3); }},
    {"mean_fatigue", kNumber, [](const StudyRow &r) { return index_mean(r, 4); }},
    {"mean_relaxation", kNumber, [](const StudyRow &r) { return index_mean(r, 5); }},
    {"rel_alpha_pct", kNumber, [](const StudyRow &r) { return relative(r, 0); }},
    {"rel_beta_pct", kNumber, [](const StudyRow &r) { return relative(r, 1); }},
    {"rel_theta_pct", kNumber, [](const StudyRow &r) { return relative(r, 2); }},
    {"focus_score_mean", kNumber,
     [](const StudyRow &r) { return score(report(r).focus_score, &ScoreCurve::mean); }},
    {"focus_score_max", kNumber,
     [](const StudyRow &r) { return score(report(r).focus_score, &ScoreCurve::max); }},
    {"focus_rank", kInteger,
     [](const StudyRow &r) { return score(report(r).focus_score, &ScoreCurve::rank); }},
    {"stress_score_mean", kNumber,
     [](const StudyRow &r) { return score(report(r).stress_score, &ScoreCurve::mean); }},
    {"fatigue_score_mean", kNumber,
     [](const StudyRow &r) { return score(report(r).fatigue_score, &ScoreCurve::mean); }},
    {"map_focus", kNumber, [](const StudyRow &r) { return optional_cell(report(r).map_focus); }},
    {"map_stress", kNumber, [](const StudyRow &r) { return optional_cell(report(r).map_stress); }},
    {"map_fatigue", kNumber,
     [](const StudyRow &r) { return optional_cell(report(r).map_fatigue); }},
    {"mindfulness_score", kNumber,
     [](const StudyRow &r) {
         const auto &m = report(r).mindfulness;
         return m ? number_cell((*m)[3]) : "";
     }},
    {"coherence_delta", kNumber, [](const StudyRow &r) { return coherence(r, 0); }},
    {"coherence_theta", kNumber, [](const StudyRow &r) { return coherence(r, 1); }},
    {"coherence_alpha", kNumber, [](const StudyRow &r) { return coherence(r, 2); }},
    {"coherence_beta", kNumber, [](const StudyRow &r) { return coherence(r, 3); }},
    {"coherence_gamma", kNumber, [](const StudyRow &r) { return coherence(r, 4); }},
    {"sleep_point", kInteger,
     [](const StudyRow &r) { return number_cell(r.replayed->analysis.sleep_point); }},
    {"sleep_time_s", kNumber,
     [](const StudyRow &r) { return optional_cell(report(r).sleep_time); }},
    {"annotations", kText,
     [](const StudyRow &r) {
         const std::optional<Agreement> &g = r.replayed->agreement;
         return g ? csv_field(g->path) : "";
     }},
    {"annotated_spindles", kInteger,
     [](const StudyRow &r) { return count(r, &Agreement::annotated); }},
    {"detected_spindles", kInteger,
     [](const StudyRow &r) { return count(r, &Agreement::detected); }},
    {"spindle_tp", kInteger, [](const StudyRow &r) { return count(r, &Agreement::tp); }},
    {"spindle_fp", kInteger, [](const StudyRow &r) { return count(r, &Agreement::fp); }},
    {"spindle_fn", kInteger, [](const StudyRow &r) { return count(r, &Agreement::fn); }},
    {"spindle_precision", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::precision); }},
    {"spindle_recall", kNumber, [](const StudyRow &r) { return measure(r, &Agreement::recall); }},
    {"spindle_f1", kNumber, [](const StudyRow &r) { return measure(r, &Agreement::f1); }},
    {"sleep_onset_s", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::sleep_onset); }},
    {"persistent_sleep_s", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::persistent_sleep); }},
    {"sleep_point_minus_onset_s", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::point_minus_onset); }},
    {"sleep_point_minus_persistent_s", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::point_minus_persistent); }},
    {"spindle_recall_scored_span", kNumber,
     [](const StudyRow &r) { return measure(r, &Agreement::whole_recall); }},
    {"spindle_onset_error_mean_s", kNumber,
     [](const StudyRow &r) { return timing(r, &SpanMatch::onset_mean); }},
    {"spindle_offset_error_mean_s", kNumber,
     [](const StudyRow &r) { return timing(r, &SpanMatch::offset_mean); }},
    {"spindle_mean_iou", kNumber,
     [](const StudyRow &r) { return timing(r, &SpanMatch::iou_mean); }},
    {"scorer_pair_f1", kNumber, scorer_pair_f1},
};
const std::size_t kStudyColumnCount = sizeof kStudyColumns / sizeof kStudyColumns[0];

std::string study_header() {
    std::string out;
    for (std::size_t k = 0; k < kStudyColumnCount; ++k)
        out += (k ? "," : "") + std::string(kStudyColumns[k].name);
    return out;
}

std::string replay_cells(const Replayed &r) {
    const std::string none;
    const StudyRow row{none, none, true, none, &r};
    std::string out;
    for (std::size_t k = kFirstReplayColumn; k < kStudyColumnCount; ++k)
        out += (k > kFirstReplayColumn ? "," : "") + kStudyColumns[k].cell(row);
    return out;
}

bool cells_fit_columns(const std::string &cells) {
    std::size_t count = 1;
    bool quoted = false;  // a doubled quote inside a quoted cell turns it off and on again
    for (char c : cells) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++count;
    }
    return count == kStudyColumnCount - kFirstReplayColumn;
}

std::string study_row(const std::string &path, const std::string &name, const std::string *cells,
                      const std::string &error) {
    const std::string none;
    const StudyRow row{path, name, cells != nullptr, cells ? none : error, nullptr};
    std::string out;
    for (std::size_t k = 0; k < kFirstReplayColumn; ++k)
        out += (k ? "," : "") + kStudyColumns[k].cell(row);
    return out + (cells ? "," + *cells : std::string(kStudyColumnCount - kFirstReplayColumn, ','));
}

}  // namespace replay
