// By-event agreement: pairs of a detected and an annotated spindle whose overlap reaches the
// threshold, taken greedily from the largest overlap down, each event at most once.
// Spans are whole samples at 250 Hz, so an overlap exactly at the threshold compares equal.
#include "scoring/agreement.h"

#include <algorithm>
#include <cmath>
#include <functional>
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

// The scored epochs of one stage annotation: onset + k * 30 s for k below count.
struct StageEpochs {
    double onset;
    long count;
    bool asleep;
    double at(long k) const { return onset + static_cast<double>(k) * kEpochSeconds; }
};

// Sleep onset (the first epoch scored as sleep) and persistent sleep (the first of 20
// sleep epochs in a row) from the stage annotations, each spanning whole epochs. The epochs
// are visited in order of onset (ties in the order of the file) by merging the annotations'
// runs, never listed: a run of wake epochs before the next epoch of another annotation is
// passed at once.
void sleep_onset(const Annotations &annotations, int sleep_point, Agreement &g) {
    std::vector<StageEpochs> runs;
    for (const Annotation &a : annotations.items) {
        Stage s = stage_named(a.description);
        if (s == Stage::none) continue;
        runs.push_back(
            {a.onset, std::max(1L, std::lround(a.duration / kEpochSeconds)), s != Stage::wake});
        g.epochs += static_cast<std::size_t>(runs.back().count);
    }
    using Next = std::tuple<double, std::size_t, long>;  // onset, run, epoch of the run
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> queue;
    for (std::size_t j = 0; j < runs.size(); ++j) queue.emplace(runs[j].at(0), j, 0);
    int run = 0;
    double previous = 0, run_start = 0;
    bool first = true;
    while (!queue.empty()) {
        const auto [t, j, k] = queue.top();
        queue.pop();
        const StageEpochs &e = runs[j];
        long last = k;  // the last epoch of this run visited now
        if (!e.asleep) {
            long hi = e.count - 1;  // the last epoch before the queue's next one
            while (last < hi && !queue.empty()) {
                const long mid = last + (hi - last + 1) / 2;
                if (std::make_pair(e.at(mid), j) <
                    std::make_pair(std::get<0>(queue.top()), std::get<1>(queue.top())))
                    last = mid;
                else
                    hi = mid - 1;
            }
            if (queue.empty()) last = hi;
            run = 0;
        } else {
            const bool follows =
                !first && std::fabs(t - previous - kEpochSeconds) < 0.5 * kEpochSeconds;
            run = (follows && run > 0) ? run + 1 : 1;
            if (run == 1) run_start = t;
            if (!g.sleep_onset) g.sleep_onset = t;
            if (run == kPersistentEpochs) {
                g.persistent_sleep = run_start;
                break;
            }
        }
        first = false;
        previous = e.at(last);
        if (last + 1 < e.count) queue.emplace(e.at(last + 1), j, last + 1);
    }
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
