// By-event agreement: every pair of a detected and an annotated spindle whose overlap reaches
// the threshold, taken greedily from the largest overlap down, each event at most once.
// Spans are whole samples at 250 Hz, so an overlap exactly at the threshold compares equal.
#include "scoring/agreement.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "reading/recording.h"
#include "scoring/replayed.h"

namespace replay {

const char kSpindleLabel[] = "spindle";

namespace {

long sample_of(double seconds) { return std::lround(seconds * kRate); }

std::optional<double> ratio(std::size_t part, std::size_t whole) {
    if (whole == 0) return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

struct Span {
    long start, end;
};

void match_spindles(const SleepEvents &events, std::size_t samples, const Annotations &annotations,
                    Agreement &g) {
    const long from = events.search_from, to = static_cast<long>(samples);
    g.from_s = static_cast<double>(from) / kRate;
    g.to_s = static_cast<double>(to) / kRate;
    std::vector<Span> annotated, detected;
    for (const Annotation &a : annotations.items) {
        if (!is_spindle(a.description, g.spindle_label)) continue;
        Span s{sample_of(a.onset), sample_of(a.onset + a.duration)};
        if (s.start >= from && s.start < to) annotated.push_back(s);
    }
    for (const Spindle &s : events.spindles) detected.push_back({s.start, s.end});
    g.annotated = annotated.size();
    g.detected = detected.size();
    std::vector<std::tuple<double, std::size_t, std::size_t>>
        pairs;  // overlap, detected, annotated
    for (std::size_t d = 0; d < detected.size(); ++d)
        for (std::size_t a = 0; a < annotated.size(); ++a) {
            double o =
                iou(detected[d].start, detected[d].end, annotated[a].start, annotated[a].end);
            if (o > 0 && o >= g.match_iou) pairs.emplace_back(o, d, a);
        }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &x, const auto &y) { return std::get<0>(x) > std::get<0>(y); });
    std::vector<bool> used_d(detected.size()), used_a(annotated.size());
    for (const auto &p : pairs) {
        std::size_t d = std::get<1>(p), a = std::get<2>(p);
        if (used_d[d] || used_a[a]) continue;
        used_d[d] = used_a[a] = true;
        ++g.tp;
    }
    g.fp = g.detected - g.tp;
    g.fn = g.annotated - g.tp;
    g.precision = ratio(g.tp, g.tp + g.fp);
    g.recall = ratio(g.tp, g.tp + g.fn);
    g.f1 = ratio(2 * g.tp, 2 * g.tp + g.fp + g.fn);
}

// Sleep onset (the first epoch scored as sleep) and persistent sleep (the first of 20
// sleep epochs in a row) from the stage annotations, each spanning whole epochs.
void sleep_onset(const Annotations &annotations, int sleep_point, Agreement &g) {
    std::vector<std::pair<double, bool>> epochs;  // onset, asleep
    for (const Annotation &a : annotations.items) {
        Stage s = stage_named(a.description);
        if (s == Stage::none) continue;
        long n = std::max(1L, std::lround(a.duration / kEpochSeconds));
        for (long k = 0; k < n; ++k)
            epochs.emplace_back(a.onset + static_cast<double>(k) * kEpochSeconds, s != Stage::wake);
    }
    std::stable_sort(epochs.begin(), epochs.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    g.epochs = epochs.size();
    int run = 0;
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        const bool follows = i > 0 && std::fabs(epochs[i].first - epochs[i - 1].first -
                                                kEpochSeconds) < 0.5 * kEpochSeconds;
        run = !epochs[i].second ? 0 : (follows && run > 0) ? run + 1 : 1;
        if (epochs[i].second && !g.sleep_onset) g.sleep_onset = epochs[i].first;
        if (run == kPersistentEpochs) {
            g.persistent_sleep = epochs[i + 1 - kPersistentEpochs].first;
            break;
        }
    }
    if (sleep_point <= 0) return;
    const double point = sleep_point / kRate;
    if (g.sleep_onset) g.point_minus_onset = point - *g.sleep_onset;
    if (g.persistent_sleep) g.point_minus_persistent = point - *g.persistent_sleep;
}

}  // namespace

double iou(long a_start, long a_end, long b_start, long b_end) {
    const long inter = std::min(a_end, b_end) - std::max(a_start, b_start);
    if (inter <= 0) return 0;
    const long uni = std::max(a_end, b_end) - std::min(a_start, b_start);
    return static_cast<double>(inter) / static_cast<double>(uni);
}

Agreement agree(const SleepEvents &events, int sleep_point, std::size_t samples,
                const Annotations &annotations, const AgreementOptions &options) {
    Agreement g;
    g.path = annotations.path;
    g.format = annotations.format;
    g.spindle_label = options.spindle_label;
    g.match_iou = options.match_iou;
    g.annotations = annotations.items.size();
    g.searched = events.search_from != 0;
    if (g.searched) match_spindles(events, samples, annotations, g);
    sleep_onset(annotations, sleep_point, g);
    return g;
}

void add_agreement(const Annotations &annotations, const AgreementOptions &options, Replayed &r) {
    Annotations placed = annotations;
    resolve_dates(placed, r.rec.start_time);
    r.agreement =
        agree(r.analysis.sleep_events, r.analysis.sleep_point, r.rec.length(), placed, options);
}

}  // namespace replay
