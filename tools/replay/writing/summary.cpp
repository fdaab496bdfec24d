#include "writing/summary.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "reading/utf8.h"
#include "writing/number.h"

namespace replay {

namespace {

const char *const kTooShort = "too short";

std::string integer(long long v) { return std::to_string(v); }

std::string percent_of(std::size_t part, std::size_t whole, bool exact) {
    return number(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1, exact);
}

std::string quality_cell(const Report &r, int channel, bool exact) {
    if (r.windows == 0) return "-";
    std::string cell;
    for (int k = 0; k < kQualityCodeCount; ++k) {
        std::size_t count =
            r.quality[static_cast<std::size_t>(k)][static_cast<std::size_t>(channel)];
        if (count == 0) continue;
        if (!cell.empty()) cell += ' ';
        cell += integer(kQualityCodes[k]) + ":" + percent_of(count, r.windows, exact);
    }
    return cell;
}

std::string score_cell(const std::optional<ScoreCurve> &s, bool with_rank, bool exact) {
    if (!s) return kTooShort;
    std::string cell = number(s->mean, 1, exact) + "/" + number(s->max, 1, exact);
    if (with_rank) cell += "/" + integer(s->rank);
    return cell;
}

std::string optional_int(const std::optional<int> &v) { return v ? integer(*v) : kTooShort; }

}  // namespace

Rows summary_rows(const Replayed &replayed, bool exact) {
    const Recording &rec = replayed.rec;
    const Analysis &a = replayed.analysis;
    const Report &r = a.report;
    const FrameStats &f = rec.frames;
    Rows rows;
    auto add = [&rows](const std::string &label, const std::string &cell) {
        rows.emplace_back(label, cell);
    };
    add("file", utf8_text(rec.name));
    add("format", rec.format);
    add("channels", utf8_text(rec.labels[0] + "/" + rec.labels[1]));
    add("source rate (Hz)", rec.rate_from_time
                                ? number(rec.source_rate, 2, exact) + " (from time column)"
                                : number(rec.source_rate, 1, exact));
    add("duration (s)", number(static_cast<double>(rec.length()) / kRate, 1, exact));
    add("samples filled", integer(static_cast<long long>(rec.filled)));
    add("frames decoded/rejected",
        rec.from_frames ? integer(f.frames) + "/" + integer(f.rejected) : "-");
    add("lead-off samples FP7/FP8",
        rec.from_frames ? integer(f.leadoff[0]) + "/" + integer(f.leadoff[1]) : "-");
    add("time markers", rec.from_frames ? integer(f.time_markers) : "-");
    add("windows evaluated", integer(static_cast<long long>(r.windows)));
    add("windows with good signal", r.windows == 0
                                        ? "0"
                                        : integer(static_cast<long long>(r.valid)) + " (" +
                                              percent_of(r.valid, r.windows, exact) + "%)");
    add("quality FP7 (code:% of windows)", quality_cell(r, 0, exact));
    add("quality FP8 (code:% of windows)", quality_cell(r, 1, exact));
    for (int k = 0; k < kIndexCount; ++k)
        add(std::string("mean ") + kIndexNames[k],
            r.index_mean[k] ? number(*r.index_mean[k], 3, exact) : kTooShort);
    static const char *const kRelative[3] = {"alpha", "beta", "theta"};
    for (int k = 0; k < 3; ++k)
        add(std::string("rel. ") + kRelative[k] + " % (good windows)",
            r.valid_relative[k] ? number(*r.valid_relative[k], 2, exact) : kTooShort);
    add("focus score mean/max/rank", score_cell(r.focus_score, true, exact));
    add("stress score mean/max", score_cell(r.stress_score, false, exact));
    add("fatigue score mean/max", score_cell(r.fatigue_score, false, exact));
    add("mapFocus/mapStress/mapFatig", optional_int(r.map_focus) + "/" +
                                           optional_int(r.map_stress) + "/" +
                                           optional_int(r.map_fatigue));
    std::string radar = kTooShort;
    if (r.radar) {
        radar.clear();
        for (int k = 0; k < 5; ++k)
            radar += (k ? " " : "") + integer((*r.radar)[static_cast<std::size_t>(k)]);
    }
    add("radar stab/dur/trend/best/mean", radar);
    add("mindfulness stab/pot/%/score",
        r.mindfulness ? integer(static_cast<long long>((*r.mindfulness)[0])) + " " +
                            number((*r.mindfulness)[1], 1, exact) + " " +
                            number((*r.mindfulness)[2], 1, exact) + " " +
                            integer(static_cast<long long>((*r.mindfulness)[3]))
                      : kTooShort);
    add("focus line a0 a1 (per s)", r.focus_fit ? number((*r.focus_fit)[0], 4, exact) + " " +
                                                      number((*r.focus_fit)[1], 6, exact)
                                                : kTooShort);
    std::string coherence = kTooShort;
    if (r.coherence) {
        coherence.clear();
        for (int k = 0; k < 5; ++k)
            coherence +=
                (k ? " " : "") + number((*r.coherence)[static_cast<std::size_t>(k)], 3, exact);
    }
    add("coherence d/t/a/b/g", coherence);
    add("coherence stretches", integer(static_cast<long long>(r.coherence_stretches)));
    if (r.tbr) {
        const Tbr &t = *r.tbr;
        add("TBR above/inside/below/missing",
            integer(t.sections[0]) + " " + integer(t.sections[1]) + " " + integer(t.sections[2]) +
                " " + integer(t.sections[3]));
        add("TBR index (% at or below band)", integer(t.index));
        add("TBR band low..high",
            number(t.base_low, 3, exact) + ".." + number(t.base_high, 3, exact));
        add("TBR drops/rises", integer(t.bn) + "/" + integer(t.dn));
    } else {
        for (const char *label :
             {"TBR above/inside/below/missing", "TBR index (% at or below band)",
              "TBR band low..high", "TBR drops/rises"})
            add(label, kTooShort);
    }
    add("sleep point", r.sleep_time ? number(*r.sleep_time, 1, exact) + " s" : "none");
    scoring_rows(replayed, exact, rows);
    return rows;
}

std::string summary_text(const std::string &device, const std::vector<Rows> &columns) {
    TextStream out;
    std::fprintf(out.f, "alg-replay summary, device \"%s\"\n", utf8_text(device).c_str());
    print_table(out.f, columns);
    return out.str();
}

void print_table(std::FILE *out, const std::vector<Rows> &columns) {
    if (columns.empty()) return;
    std::size_t label_width = 0;
    for (const auto &row : columns[0]) label_width = std::max(label_width, row.first.size());
    std::vector<std::size_t> width(columns.size(), 0);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (const auto &row : columns[c]) width[c] = std::max(width[c], row.second.size());
    for (std::size_t i = 0; i < columns[0].size(); ++i) {
        std::string line = columns[0][i].first;
        line.resize(label_width + 2, ' ');
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::string cell = columns[c][i].second;
            if (c + 1 < columns.size()) cell.resize(width[c] + 2, ' ');
            line += cell;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

}  // namespace replay
