// By-event agreement: pairs of a detected and an annotated spindle whose overlap reaches the
// threshold, taken greedily from the largest overlap down, each event at most once.
// Spans are whole samples at 250 Hz, so an overlap exactly at the threshold compares equal.
#include "scoring/agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <queue>
#include <tuple>
#include <utility>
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

// A candidate partner of a detection: its overlap and the annotation's index. Pairs are
// taken from the largest overlap down, ties by the detection's and then the annotation's index.
struct Candidate {
    double overlap;
    std::size_t a;
};

bool better(const Candidate &x, const Candidate &y) {
    return x.overlap > y.overlap || (x.overlap == y.overlap && x.a < y.a);
}

constexpr std::size_t kCandidateSlots = 1 << 18;  // kept for all detections together

// The greedy matching without listing every pair: each detection keeps its best few partners
// among the annotations not yet taken, found by a scan of the annotations sorted by start, and
// scans again when all of those have been taken. A queue holds each detection's best one; its
// top is the best pair left, since a detection's best only gets worse as annotations are taken.
class Matcher {
  public:
    Matcher(const std::vector<Span> &detected, const std::vector<Span> &annotated, double match_iou,
            std::size_t keep)
        : detected_(detected),
          annotated_(annotated),
          match_iou_(match_iou),
          keep_(keep),
          by_start_(annotated.size()),
          taken_(annotated.size()),
          kept_(detected.size()) {
        for (std::size_t a = 0; a < annotated.size(); ++a) {
            by_start_[a] = a;
            const Span &s = annotated[a];
            if (s.end > s.start) longest_ = std::max(longest_, s.end - s.start);
        }
        std::sort(by_start_.begin(), by_start_.end(), [&](std::size_t x, std::size_t y) {
            return annotated[x].start < annotated[y].start;
        });
    }

    std::vector<std::pair<std::size_t, std::size_t>> pairs() {
        auto after = [](const Entry &x, const Entry &y) {
            if (x.c.overlap != y.c.overlap) return x.c.overlap < y.c.overlap;
            return x.d != y.d ? x.d > y.d : x.c.a > y.c.a;
        };
        std::priority_queue<Entry, std::vector<Entry>, decltype(after)> queue(after);
        for (std::size_t d = 0; d < detected_.size(); ++d)
            if (auto c = next(d)) queue.push({*c, d});
        std::vector<std::pair<std::size_t, std::size_t>> out;
        while (!queue.empty()) {
            const Entry e = queue.top();
            queue.pop();
            if (taken_[e.c.a]) {
                if (auto c = next(e.d)) queue.push({*c, e.d});
                continue;
            }
            taken_[e.c.a] = true;
            std::vector<Candidate>().swap(kept_[e.d]);
            out.emplace_back(e.d, e.c.a);
        }
        return out;
    }

  private:
    struct Entry {
        Candidate c;
        std::size_t d;
    };

    // The best partner of detection d not yet taken, if any.
    std::optional<Candidate> next(std::size_t d) {
        std::vector<Candidate> &kept = kept_[d];  // worst first
        while (!kept.empty() && taken_[kept.back().a]) kept.pop_back();
        if (kept.empty()) scan(d);
        if (kept.empty()) return std::nullopt;
        return kept.back();
    }

    // Keeps detection d's best partners not yet taken: annotations that start before it ends
    // and no longer than the longest before it starts.
    void scan(std::size_t d) {
        const Span &s = detected_[d];
        std::vector<Candidate> &kept = kept_[d];  // a heap, its top the worst kept
        auto first =
            std::lower_bound(by_start_.begin(), by_start_.end(), s.start - longest_,
                             [&](std::size_t a, long at) { return annotated_[a].start < at; });
        for (auto it = first; it != by_start_.end() && annotated_[*it].start < s.end; ++it) {
            const Span &t = annotated_[*it];
            if (taken_[*it]) continue;
            const double o = iou(s.start, s.end, t.start, t.end);
            if (!(o > 0 && o >= match_iou_)) continue;
            const Candidate c{o, *it};
            if (kept.size() == keep_) {
                if (!better(c, kept.front())) continue;
                std::pop_heap(kept.begin(), kept.end(), better);
                kept.back() = c;
            } else {
                kept.push_back(c);
            }
            std::push_heap(kept.begin(), kept.end(), better);
        }
        std::sort(kept.begin(), kept.end(),
                  [](const Candidate &x, const Candidate &y) { return better(y, x); });
    }

    const std::vector<Span> &detected_, &annotated_;
    const double match_iou_;
    const std::size_t keep_;
    long longest_ = 0;
    std::vector<std::size_t> by_start_;
    std::vector<bool> taken_;
    std::vector<std::vector<Candidate>> kept_;
};

// The annotated spindles of a file, in its order.
std::vector<Span> annotated_spindles(const Annotations &annotations, const std::string &label) {
    std::vector<Span> out;
    for (const Annotation &a : annotations.items)
        if (is_spindle(a.description, label))
            out.push_back({sample_of(a.onset), sample_of(a.onset + a.duration)});
    return out;
}

std::vector<Span> detected_spindles(const SleepEvents &events) {
    std::vector<Span> out;
    for (const Spindle &s : events.spindles) out.push_back({s.start, s.end});
    return out;
}

// A part of the recording, samples [from, to): spindles belong to it by their start.
struct Part {
    long from, to;
    bool holds(const Span &s) const { return s.start >= from && s.start < to; }
};

// The scored span (--score-span, its open edges the recording's) and the part of it where
// the detector searched.
Part scored_part(const AgreementOptions &o, std::size_t samples) {
    return {o.span_from ? sample_of(*o.span_from) : 0,
            o.span_to ? std::min(sample_of(*o.span_to), static_cast<long>(samples))
                      : static_cast<long>(samples)};
}

Part evaluated_part(const SleepEvents &events, const AgreementOptions &o, std::size_t samples) {
    Part p = scored_part(o, samples);
    p.from = std::max(p.from, static_cast<long>(events.search_from));
    return p;
}

// The indices of the spans in the part, in their order.
std::vector<std::size_t> inside(const std::vector<Span> &spans, const Part &part) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (part.holds(spans[i])) out.push_back(i);
    return out;
}

std::vector<Span> picked(const std::vector<Span> &spans, const std::vector<std::size_t> &at) {
    std::vector<Span> out;
    for (std::size_t i : at) out.push_back(spans[i]);
    return out;
}

Counts counts_of(std::size_t tp, std::size_t detected, std::size_t annotated) {
    Counts c;
    c.tp = tp;
    c.fp = detected - tp;
    c.fn = annotated - tp;
    c.precision = ratio(c.tp, c.tp + c.fp);
    c.recall = ratio(c.tp, c.tp + c.fn);
    c.f1 = ratio(2 * c.tp, 2 * c.tp + c.fp + c.fn);
    return c;
}

// The mean and the sample standard deviation (n - 1) of values, in their order.
void mean_and_sd(const std::vector<double> &v, std::optional<double> &mean,
                 std::optional<double> &sd) {
    if (v.empty()) return;
    double sum = 0;
    for (double x : v) sum += x;
    mean = sum / static_cast<double>(v.size());
    if (v.size() < 2) return;
    double squares = 0;
    for (double x : v) squares += (x - *mean) * (x - *mean);
    sd = std::sqrt(squares / static_cast<double>(v.size() - 1));
}

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The test spindles against the reference ones (both on one part): the pairs at the
// threshold, by the test's index, and the other criteria in `m`.
Pairs compare(const std::vector<Span> &test, const std::vector<Span> &reference, double match_iou,
              Counts &matched, SpanMatch &m) {
    Pairs pairs = match_spans(test, reference, match_iou);
    std::sort(pairs.begin(), pairs.end());
    m.detected = test.size();
    m.annotated = reference.size();
    matched = counts_of(pairs.size(), test.size(), reference.size());
    m.any_overlap =
        counts_of(match_spans(test, reference, 0).size(), test.size(), reference.size());
    for (int k = 0; k < kIouSteps; ++k)
        m.f1_at[k] = counts_of(match_spans(test, reference, (k + 1) / 10.0).size(), test.size(),
                               reference.size())
                         .f1;
    std::vector<double> onset, offset, overlap;
    for (const auto &p : pairs) {
        const Span &t = test[p.first], &r = reference[p.second];
        onset.push_back(static_cast<double>(t.start - r.start) / kRate);
        offset.push_back(static_cast<double>(t.end - r.end) / kRate);
        overlap.push_back(iou(t.start, t.end, r.start, r.end));
    }
    m.pairs = pairs.size();
    mean_and_sd(onset, m.onset_mean, m.onset_sd);
    mean_and_sd(offset, m.offset_mean, m.offset_sd);
    std::optional<double> unused;
    mean_and_sd(overlap, m.iou_mean, unused);
    return pairs;
}

// One row of a hypnogram: a stretch of whole epochs of one stage.
struct StageRow {
    double onset, end;  // seconds
    Stage stage;
    const Annotation *item;
};

// Seconds in a message, as short as they can be written.
std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

std::string row_name(const Annotations &a, const Annotation &x) {
    return a.path + ": stage row \"" + x.description + "\" at " + seconds_text(x.onset) + " s";
}

// The stage of a row: its name, or the stage its code stands for.
Stage stage_of(const Annotations &a, const Annotation &x, const StageCodes &codes) {
    long code;
    if (!stage_code_in(x.description, code)) return stage_named(x.description);
    for (const auto &c : codes)
        if (c.first == code) return c.second;
    throw Error(row_name(a, x) + ": a stage code" +
                (codes.empty() ? "; say what the codes stand for with --stage-codes"
                               : " that --stage-codes does not list"));
}

long long milliseconds(double seconds) { return std::llround(seconds * 1000.0); }

// The largest common divisor of the rows' lengths and of the steps between their onsets (rows
// without a length are one epoch each), in seconds; 30 where no row tells.
double common_epoch(const Annotations &a, const std::vector<StageRow> &rows) {
    long long divisor = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        divisor = std::gcd(divisor, std::llabs(milliseconds(rows[i].item->duration)));
        if (i > 0) divisor = std::gcd(divisor, milliseconds(rows[i].onset - rows[i - 1].onset));
    }
    if (divisor == 0) return kEpochSeconds;
    if (divisor < 1000)
        throw Error(a.path +
                    ": the stage rows have no common epoch length of 1 s or more; give "
                    "it with --epoch-s");
    return static_cast<double>(divisor) / 1000.0;
}

// The stage rows in time order, each whole epochs of `epoch` seconds (the given length, or the
// rows' common one) and none overlapping another. Error naming the row otherwise.
std::vector<StageRow> stage_rows(const Annotations &a, const AgreementOptions &o, double &epoch) {
    std::vector<StageRow> rows;
    if (a.per_epoch && o.epoch_s <= 0)
        throw Error(a.path + ": one stage per line: give the epoch length with --epoch-s");
    const double step = a.per_epoch ? o.epoch_s : 1.0;
    for (const Annotation &x : a.items) {
        const Stage s = stage_of(a, x, o.stage_codes);
        if (s != Stage::none) rows.push_back({x.onset * step, 0, s, &x});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StageRow &x, const StageRow &y) { return x.onset < y.onset; });
    epoch = o.epoch_s > 0 ? o.epoch_s : common_epoch(a, rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        StageRow &r = rows[i];
        const double length = a.per_epoch || r.item->duration == 0 ? epoch : r.item->duration;
        const double epochs = length / epoch;
        if (std::fabs(epochs - std::round(epochs)) > 1e-6)
            throw Error(row_name(a, *r.item) + " lasts " + seconds_text(length) +
                        " s, not whole epochs of " + seconds_text(epoch) + " s");
        r.end = r.onset + length;
        if (i > 0 && r.onset < rows[i - 1].end - 1e-6 * epoch)
            throw Error(row_name(a, *r.item) + " overlaps the row before it, until " +
                        seconds_text(rows[i - 1].end) + " s");
    }
    return rows;
}

// Sleep onset (the first epoch scored as sleep) and persistent sleep (the start of the first
// ten minutes of sleep in a row: an unscored stretch or a wake epoch breaks a run).
void sleep_onset(const std::vector<StageRow> &rows, double epoch, Agreement &g) {
    double run_start = 0, run_end = 0;
    bool in_run = false;
    for (const StageRow &r : rows) {
        g.epochs += static_cast<std::size_t>(std::llround((r.end - r.onset) / epoch));
        if (r.stage == Stage::wake) {
            in_run = false;
            continue;
        }
        if (!in_run || r.onset - run_end >= 0.5 * epoch) run_start = r.onset;
        in_run = true;
        run_end = r.end;
        if (!g.sleep_onset) g.sleep_onset = r.onset;
        if (!g.persistent_sleep && run_end - run_start >= kPersistentSeconds * (1 - 1e-12))
            g.persistent_sleep = run_start;
    }
}

// The time in each stage (from `searched_from` to `to` s as well) and the spindles whose
// midpoint lies in it, the rows and the spindles both in time order.
void stage_tallies(const std::vector<StageRow> &rows, const std::vector<Spindle> &spindles,
                   double searched_from, double to, Agreement &g) {
    std::size_t next = 0;
    for (const StageRow &r : rows) {
        StageTally &t = g.stages[static_cast<std::size_t>(stage_index(r.stage))];
        t.seconds += r.end - r.onset;
        t.searched_seconds += std::max(0.0, std::min(r.end, to) - std::max(r.onset, searched_from));
        auto middle = [&](std::size_t k) {
            return (spindles[k].start + spindles[k].end) / 2.0 / kRate;
        };
        while (next < spindles.size() && middle(next) < r.onset) ++next;
        for (; next < spindles.size() && middle(next) < r.end; ++next) ++t.spindles;
    }
}

// The stage at `seconds` of the rows (in time order, none overlapping); none where unscored.
Stage stage_at(const std::vector<StageRow> &rows, double seconds) {
    auto after = std::upper_bound(rows.begin(), rows.end(), seconds,
                                  [](double t, const StageRow &r) { return t < r.onset; });
    if (after == rows.begin() || !(seconds < std::prev(after)->end)) return Stage::none;
    return std::prev(after)->stage;
}

// The hypnogram's figures from its rows of `epoch` seconds.
void hypnogram(const SleepEvents &events, int sleep_point, std::size_t samples,
               const std::vector<StageRow> &rows, double epoch, Agreement &g) {
    if (rows.empty()) return;
    g.epoch_s = epoch;
    sleep_onset(rows, epoch, g);
    const double to = static_cast<double>(samples) / kRate;  // nothing searched before a search
    stage_tallies(rows, events.spindles, events.search_from != 0 ? events.search_from / kRate : to,
                  to, g);
    if (sleep_point <= 0) return;
    const double point = sleep_point / kRate;
    if (g.sleep_onset) g.point_minus_onset = point - *g.sleep_onset;
    if (g.persistent_sleep) g.point_minus_persistent = point - *g.persistent_sleep;
}

// The rows of the matched events of one list of spans: each with its status and partner.
// `own` are the spans' indices on the evaluated part, `pairs` (own index, partner's index
// on the part) by the first, `theirs` the partner's indices in its list.
// `detections`: the detector's spindles, for the spans that are theirs; null for a scorer's.
void match_rows(const std::vector<Span> &spans, const std::vector<std::size_t> &own,
                const std::vector<std::size_t> &theirs, const std::vector<Span> &partners,
                const Pairs &pairs, const std::vector<Spindle> *detections,
                const std::string &scorer, const std::vector<StageRow> &stages,
                std::vector<MatchRow> &out) {
    const bool detected = detections != nullptr;
    std::size_t k = 0, p = 0;  // the next of own and of pairs
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span &s = spans[i];
        MatchRow row{scorer,
                     detected ? "detected" : scorer,
                     i + 1,
                     static_cast<double>(s.start) / kRate,
                     static_cast<double>(s.end) / kRate,
                     "outside",
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     stage_at(stages, static_cast<double>(s.start + s.end) / (2 * kRate)),
                     std::nullopt};
        if (detected) row.properties = (*detections)[i].properties;
        if (k < own.size() && own[k] == i) {
            while (p < pairs.size() && pairs[p].first < k) ++p;
            if (p < pairs.size() && pairs[p].first == k) {
                const Span &o = partners[theirs[pairs[p].second]];
                const Span &d = detected ? s : o, &a = detected ? o : s;
                row.status = "TP";
                row.partner = theirs[pairs[p].second] + 1;
                row.iou = iou(s.start, s.end, o.start, o.end);
                row.onset_error = static_cast<double>(d.start - a.start) / kRate;
                row.offset_error = static_cast<double>(d.end - a.end) / kRate;
            } else {
                row.status = detected ? "FP" : "FN";
            }
            ++k;
        }
        out.push_back(row);
    }
}

// The detector against one scorer: the counts in g, the matched events in `rows`.
// `stages`: the hypnogram's rows, for the stage of each row.
void match_spindles(const SleepEvents &events, std::size_t samples, const Annotations &annotations,
                    const AgreementOptions &options, const std::vector<StageRow> &stages,
                    Agreement &g, std::vector<MatchRow> *rows) {
    const Part whole = scored_part(options, samples),
               part = evaluated_part(events, options, samples);
    g.span_from_s = options.span_from;
    g.span_to_s = options.span_to;
    g.whole_from_s = static_cast<double>(whole.from) / kRate;
    g.whole_to_s = static_cast<double>(whole.to) / kRate;
    const std::vector<Span> annotated = annotated_spindles(annotations, g.spindle_label);
    const std::vector<Span> detected = detected_spindles(events);
    // Detections start where the search runs, so the scored span is theirs.
    const std::vector<std::size_t> a_in = inside(annotated, part), d_in = inside(detected, whole);
    g.whole_annotated = inside(annotated, whole).size();
    if (!g.searched) {
        g.whole_recall = ratio(0, g.whole_annotated);
        return;
    }
    g.from_s = static_cast<double>(part.from) / kRate;
    g.to_s = static_cast<double>(part.to) / kRate;
    Counts matched;
    Pairs pairs =
        compare(picked(detected, d_in), picked(annotated, a_in), g.match_iou, matched, g.spindles);
    g.annotated = a_in.size();
    g.detected = d_in.size();
    g.tp = matched.tp;
    g.fp = matched.fp;
    g.fn = matched.fn;
    g.precision = matched.precision;
    g.recall = matched.recall;
    g.f1 = matched.f1;
    g.whole_recall = ratio(g.tp, g.whole_annotated);
    if (!rows) return;
    match_rows(detected, d_in, a_in, annotated, pairs, &events.spindles, g.scorer, stages, *rows);
    for (auto &p : pairs) std::swap(p.first, p.second);
    std::sort(pairs.begin(), pairs.end());
    match_rows(annotated, a_in, d_in, detected, pairs, nullptr, g.scorer, stages, *rows);
}

// Two scorers' spindles on the detector's evaluated part, the first the reference.
ScorerPair pair_scorers(const Annotations &reference, const Annotations &test,
                        const SleepEvents &events, std::size_t samples,
                        const AgreementOptions &options, const std::string &reference_name,
                        const std::string &test_name) {
    ScorerPair p;
    p.reference = reference_name;
    p.test = test_name;
    p.match_iou = options.match_iou;
    p.searched = events.search_from != 0;
    if (!p.searched) return p;
    const Part part = evaluated_part(events, options, samples);
    p.from_s = static_cast<double>(part.from) / kRate;
    p.to_s = static_cast<double>(part.to) / kRate;
    const std::vector<Span> r = annotated_spindles(reference, options.spindle_label),
                            t = annotated_spindles(test, options.spindle_label);
    compare(picked(t, inside(t, part)), picked(r, inside(r, part)), options.match_iou, p.matched,
            p.spindles);
    return p;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> match_spans(const std::vector<Span> &detected,
                                                             const std::vector<Span> &annotated,
                                                             double match_iou, std::size_t kept) {
    if (kept == 0)
        kept =
            std::max<std::size_t>(8, kCandidateSlots / std::max<std::size_t>(1, detected.size()));
    return Matcher(detected, annotated, match_iou, kept).pairs();
}

int stage_index(Stage s) {
    switch (s) {
        case Stage::wake:
            return 0;
        case Stage::n1:
            return 1;
        case Stage::n2:
            return 2;
        case Stage::n3:
            return 3;
        case Stage::rem:
            return 4;
        case Stage::none:
            break;
    }
    return -1;
}

std::optional<double> StageTally::per_minute() const {
    if (!(searched_seconds > 0)) return std::nullopt;
    return static_cast<double>(spindles) / (searched_seconds / 60.0);
}

StageTally Agreement::n2_n3() const {
    StageTally t;
    for (Stage s : {Stage::n2, Stage::n3}) {
        const StageTally &x = stages[static_cast<std::size_t>(stage_index(s))];
        t.seconds += x.seconds;
        t.searched_seconds += x.searched_seconds;
        t.spindles += x.spindles;
    }
    return t;
}

double iou(long a_start, long a_end, long b_start, long b_end) {
    const long inter = std::min(a_end, b_end) - std::max(a_start, b_start);
    if (inter <= 0) return 0;
    const long uni = std::max(a_end, b_end) - std::min(a_start, b_start);
    return static_cast<double>(inter) / static_cast<double>(uni);
}

Agreement agree(const SleepEvents &events, int sleep_point, std::size_t samples,
                const Annotations &annotations, const AgreementOptions &options,
                const std::string &scorer, std::vector<MatchRow> *rows) {
    Agreement g;
    g.scorer = scorer;
    g.path = annotations.path;
    g.format = annotations.format;
    g.spindle_label = options.spindle_label;
    g.match_iou = options.match_iou;
    g.annotations = annotations.items.size();
    g.searched = events.search_from != 0;
    for (const Annotation &a : annotations.items)
        g.spindle_scoring = g.spindle_scoring || is_spindle(a.description, g.spindle_label);
    double epoch = 0;
    const std::vector<StageRow> stages = stage_rows(annotations, options, epoch);
    if (g.spindle_scoring) match_spindles(events, samples, annotations, options, stages, g, rows);
    hypnogram(events, sleep_point, samples, stages, epoch, g);
    return g;
}

void add_agreement(const std::vector<Annotations> &annotations, const AgreementOptions &options,
                   Replayed &r) {
    std::vector<Annotations> placed = annotations;
    const SleepEvents &events = r.analysis.sleep_events;
    auto scored = [&options](std::size_t k) { return !options.scorers[k].path.empty(); };
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!scored(k)) continue;
        resolve_dates(placed[k], r.rec.start_time);
        Agreement g = agree(events, r.analysis.sleep_point, r.rec.length(), placed[k], options,
                            options.scorers[k].name, &r.matches);
        if (k == 0)
            r.agreement = std::move(g);
        else
            r.other_scorers.push_back(std::move(g));
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (!scored(i) || !scored(j)) continue;
            r.scorer_pairs.push_back(pair_scorers(placed[i], placed[j], events, r.rec.length(),
                                                  options, options.scorers[i].name,
                                                  options.scorers[j].name));
            r.scorer_pairs.back().reference_at = i;
            r.scorer_pairs.back().test_at = j;
        }
}

std::vector<Annotations> read_scorers(const std::vector<Scorer> &scorers) {
    std::vector<Annotations> out;
    for (const Scorer &s : scorers)
        out.push_back(s.path.empty() ? Annotations() : read_annotations(s.path));
    return out;
}

Scorer scorer_of(const std::string &value, std::size_t position) {
    const std::size_t eq = value.find('=');
    if (eq != std::string::npos && eq > 0 && value.find_first_of("/{") > eq)
        return {value.substr(0, eq), value.substr(eq + 1)};
    return {"scorer" + std::to_string(position), value};
}

}  // namespace replay
