// By-event agreement: pairs of a detected and an annotated spindle whose overlap reaches the
// threshold, taken greedily from the largest overlap down, each event at most once.
// Spans are whole samples at 250 Hz, so an overlap exactly at the threshold compares equal.
#include "scoring/agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    g.tp = match_spans(detected, annotated, g.match_iou).size();
    g.fp = g.detected - g.tp;
    g.fn = g.annotated - g.tp;
    g.precision = ratio(g.tp, g.tp + g.fp);
    g.recall = ratio(g.tp, g.tp + g.fn);
    g.f1 = ratio(2 * g.tp, 2 * g.tp + g.fp + g.fn);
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

void hypnogram(const SleepEvents &events, int sleep_point, std::size_t samples,
               const Annotations &annotations, const AgreementOptions &options, Agreement &g) {
    double epoch = 0;
    const std::vector<StageRow> rows = stage_rows(annotations, options, epoch);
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
                const Annotations &annotations, const AgreementOptions &options) {
    Agreement g;
    g.path = annotations.path;
    g.format = annotations.format;
    g.spindle_label = options.spindle_label;
    g.match_iou = options.match_iou;
    g.annotations = annotations.items.size();
    g.searched = events.search_from != 0;
    for (const Annotation &a : annotations.items)
        g.spindle_scoring = g.spindle_scoring || is_spindle(a.description, g.spindle_label);
    if (g.searched && g.spindle_scoring) match_spindles(events, samples, annotations, g);
    hypnogram(events, sleep_point, samples, annotations, options, g);
    return g;
}

void add_agreement(const Annotations &annotations, const AgreementOptions &options, Replayed &r) {
    Annotations placed = annotations;
    resolve_dates(placed, r.rec.start_time);
    r.agreement =
        agree(r.analysis.sleep_events, r.analysis.sleep_point, r.rec.length(), placed, options);
}

}  // namespace replay
