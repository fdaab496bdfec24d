// The JSON report, as text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "writing/json_report.h"
#include "writing/number.h"

namespace replay {

namespace {

template <class T, class Write>
void json_optional(std::FILE *f, const std::optional<T> &v, Write write) {
    if (v)
        write(*v);
    else
        std::fputs("\"too short\"", f);
}

void json_numbers(std::FILE *f, const double *v, std::size_t n) {
    std::fputc('[', f);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) std::fputc(',', f);
        json_number(f, v[i]);
    }
    std::fputc(']', f);
}

void json_score(std::FILE *f, const ScoreCurve &s, bool rank, bool with_windows) {
    std::fputs("{\"mean\":", f);
    json_number(f, s.mean);
    std::fputs(",\"max\":", f);
    json_number(f, s.max);
    if (rank) std::fprintf(f, ",\"rank\":%d", s.rank);
    std::fputs(",\"curve\":", f);
    json_numbers(f, s.score.data(), with_windows ? s.score.size() : 0);
    std::fputc('}', f);
}

void json_recording(std::FILE *f, const Replayed &r, bool with_windows) {
    const Recording &rec = r.rec;
    const Report &rep = r.analysis.report;
    std::fputs("{\"file\":", f);
    json_string(f, rec.path);
    std::fputs(",\"format\":", f);
    json_string(f, rec.format);
    std::fputs(",\"channels\":[", f);
    json_string(f, rec.labels[0]);
    std::fputc(',', f);
    json_string(f, rec.labels[1]);
    std::fputs("],\"source_rate\":", f);
    json_number(f, rec.source_rate);
    std::fprintf(f, ",\"rate_from_time_column\":%s,\"source_samples\":%zu,\"filled\":%zu",
                 rec.rate_from_time ? "true" : "false", rec.source_samples, rec.filled);
    std::fputs(",\"warnings\":[", f);
    for (std::size_t i = 0; i < rec.warnings.size(); ++i) {
        if (i) std::fputc(',', f);
        json_string(f, rec.warnings[i]);
    }
    std::fprintf(f, "],\"samples\":%zu,\"slot\":%d", rec.length(), r.analysis.slot);
    if (rec.from_frames)
        std::fprintf(f,
                     ",\"frames\":{\"decoded\":%ld,\"rejected\":%ld,\"time_markers\":%ld,"
                     "\"leadoff\":[%ld,%ld]}",
                     rec.frames.frames, rec.frames.rejected, rec.frames.time_markers,
                     rec.frames.leadoff[0], rec.frames.leadoff[1]);
    std::fputs(",\"windows\":[", f);
    bool first = true;
    r.analysis.windows.for_each([f, &first, with_windows](const Window &w) {
        if (!with_windows) return;
        std::fprintf(f, "%s\n{\"time\":", first ? "" : ",");
        first = false;
        json_number(f, w.time);
        std::fprintf(f, ",\"sqd\":[%d,%d],\"isValid\":%d", w.sqd[0], w.sqd[1], w.is_valid);
        for (int k = 0; k < kIndexCount; ++k) {
            std::fprintf(f, ",\"%s\":", kIndexNames[k]);
            json_number(f, w.index[k]);
        }
        for (int k = 0; k < kEnergyCount; ++k) {
            std::fprintf(f, ",\"%s\":", kEnergyNames[k]);
            json_number(f, w.energy[k]);
        }
        std::fputc('}', f);
    });
    std::fprintf(f, "],\n\"report\":{\"windows\":%zu,\"valid\":%zu,\"quality\":{", rep.windows,
                 rep.valid);
    for (int c = 0; c < 2; ++c) {
        std::fprintf(f, "%s\"%s\":{", c ? "," : "", c ? "FP8" : "FP7");
        for (int k = 0; k < kQualityCodeCount; ++k)
            std::fprintf(f, "%s\"%d\":%zu", k ? "," : "", kQualityCodes[k],
                         rep.quality[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]);
        std::fputc('}', f);
    }
    std::fputs("},\"mean\":{", f);
    for (int k = 0; k < kIndexCount; ++k) {
        std::fprintf(f, "%s\"%s\":", k ? "," : "", kIndexNames[k]);
        json_optional(f, rep.index_mean[k], [f](double v) { json_number(f, v); });
    }
    std::fputs("},\"relative_good_windows\":{", f);
    static const char *const kRelative[3] = {"alpha", "beta", "theta"};
    for (int k = 0; k < 3; ++k) {
        std::fprintf(f, "%s\"%s\":", k ? "," : "", kRelative[k]);
        json_optional(f, rep.valid_relative[k], [f](double v) { json_number(f, v); });
    }
    std::fputs("},\n\"focus_score\":", f);
    json_optional(f, rep.focus_score,
                  [&](const ScoreCurve &s) { json_score(f, s, true, with_windows); });
    std::fputs(",\n\"stress_score\":", f);
    json_optional(f, rep.stress_score,
                  [&](const ScoreCurve &s) { json_score(f, s, false, with_windows); });
    std::fputs(",\n\"fatigue_score\":", f);
    json_optional(f, rep.fatigue_score,
                  [&](const ScoreCurve &s) { json_score(f, s, false, with_windows); });
    auto json_int = [f](int v) { std::fprintf(f, "%d", v); };
    std::fputs(",\n\"mapFocus\":", f);
    json_optional(f, rep.map_focus, json_int);
    std::fputs(",\"mapStress\":", f);
    json_optional(f, rep.map_stress, json_int);
    std::fputs(",\"mapFatig\":", f);
    json_optional(f, rep.map_fatigue, json_int);
    std::fputs(",\"radar\":", f);
    json_optional(f, rep.radar, [f](const std::array<int, 5> &v) {
        std::fprintf(f, "{\"stability\":%d,\"duration\":%d,\"trend\":%d,\"best\":%d,\"mean\":%d}",
                     v[0], v[1], v[2], v[3], v[4]);
    });
    std::fputs(",\"mindfulness\":", f);
    json_optional(f, rep.mindfulness, [f](const std::array<double, 4> &v) {
        std::fprintf(f, "{\"stability\":%d,\"potential\":", static_cast<int>(v[0]));
        json_number(f, v[1]);
        std::fputs(",\"percent\":", f);
        json_number(f, v[2]);
        std::fprintf(f, ",\"score\":%d}", static_cast<int>(v[3]));
    });
    std::fputs(",\"focus_fit\":", f);
    json_optional(f, rep.focus_fit, [f](const std::array<double, 2> &v) {
        std::fputs("{\"intercept\":", f);
        json_number(f, v[0]);
        std::fputs(",\"slope_per_s\":", f);
        json_number(f, v[1]);
        std::fputc('}', f);
    });
    std::fputs(",\"coherence\":", f);
    json_optional(f, rep.coherence, [f](const std::array<double, 5> &v) {
        static const char *const kBands[5] = {"delta", "theta", "alpha", "beta", "gamma"};
        std::fputc('{', f);
        for (int k = 0; k < 5; ++k) {
            std::fprintf(f, "%s\"%s\":", k ? "," : "", kBands[k]);
            json_number(f, v[static_cast<std::size_t>(k)]);
        }
        std::fputc('}', f);
    });
    std::fprintf(f, ",\"coherence_stretches\":%zu,\"tbr\":", rep.coherence_stretches);
    json_optional(f, rep.tbr, [f](const Tbr &t) {
        std::fprintf(f,
                     "{\"index\":%d,\"sections\":[%d,%d,%d,%d],\"nulllength\":%d,\"bn\":%d,"
                     "\"dn\":%d,\"max\":",
                     t.index, t.sections[0], t.sections[1], t.sections[2], t.sections[3],
                     t.nulllength, t.bn, t.dn);
        json_number(f, t.max);
        std::fputs(",\"min\":", f);
        json_number(f, t.min);
        std::fputs(",\"baseHigh\":", f);
        json_number(f, t.base_high);
        std::fputs(",\"baseLow\":", f);
        json_number(f, t.base_low);
        std::fputc('}', f);
    });
    std::fprintf(f, ",\"sleep_point\":%d,\"sleep_time_s\":", r.analysis.sleep_point);
    if (rep.sleep_time)
        json_number(f, *rep.sleep_time);
    else
        std::fputs("null", f);
    std::fputs("},\n", f);
    json_scoring(f, r);
    std::fputc('}', f);
}

}  // namespace

std::string without_score_curves(const std::string &document) {
    // A curve holds numbers only (json_numbers): it ends at the first ']'.
    static const std::string kCurve = "\"curve\":[";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = document.find(kCurve, from)) != std::string::npos;) {
        out.append(document, from, at + kCurve.size() - from);
        from = document.find(']', at + kCurve.size());
        if (from == std::string::npos) throw Error("a score curve without its end");
    }
    return out.append(document, from, std::string::npos);
}

void write_json(std::FILE *f, const std::vector<const Replayed *> &all, const std::string &device,
                const std::string &study, bool with_windows) {
    std::fputs("{\"tool\":\"alg-replay\",\"device\":", f);
    json_string(f, device);
    if (!study.empty()) std::fprintf(f, ",\"study\":%s", study.c_str());
    std::fputs(",\"recordings\":[\n", f);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i) std::fputs(",\n", f);
        json_recording(f, *all[i], with_windows);
    }
    std::fputs("\n]}\n", f);
}

std::string json_document(const std::vector<const Replayed *> &all, const std::string &device,
                          const std::string &study, bool with_windows) {
    TextStream out;
    write_json(out.f, all, device, study, with_windows);
    return out.str();
}

}  // namespace replay
