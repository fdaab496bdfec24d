// Agreement of the detector with expert scoring: its accepted spindles against annotated
// ones, matched one to one by overlap, and its sleep point against a hypnogram's sleep onset.
#ifndef REPLAY_SCORING_AGREEMENT_H
#define REPLAY_SCORING_AGREEMENT_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scoring/annotations.h"
#include "streaming/sleep_events.h"

namespace replay {

constexpr double kMatchIou = 0.2;       // the overlap criterion of spindle benchmarks
constexpr double kEpochSeconds = 30.0;  // one scored epoch, where no row says otherwise
constexpr int kPersistentEpochs = 20;   // ten minutes of sleep in a row
constexpr double kPersistentSeconds = kPersistentEpochs * kEpochSeconds;
extern const char kSpindleLabel[];  // "spindle"

struct AgreementOptions {
    std::string annotations;  // file; empty: no agreement
    std::string spindle_label = kSpindleLabel;
    double match_iou = kMatchIou;
    double epoch_s = 0;      // 0: the largest common divisor of the stage rows' lengths
    StageCodes stage_codes;  // what bare numbers stand for in a hypnogram
};

constexpr int kStages = 5;  // W, N1, N2, N3, R

// Time scored in one stage and the accepted spindles whose midpoint lies in it.
struct StageTally {
    double seconds = 0;           // in the whole hypnogram
    double searched_seconds = 0;  // from the search start to the recording's end
    std::size_t spindles = 0;
    // Spindles per minute of the stage from the search start; empty without such time.
    std::optional<double> per_minute() const;
};

struct Agreement {
    std::string path, format;
    std::string spindle_label;
    double match_iou = kMatchIou;
    std::size_t annotations = 0;  // in the file
    bool searched = false;        // the detector's search began, so spindles were counted
    double from_s = 0, to_s = 0;  // the part of the recording counted
    std::size_t annotated = 0, detected = 0;  // spindles in that part
    std::size_t tp = 0, fp = 0, fn = 0;
    std::optional<double> precision, recall, f1;          // empty where the ratio is 0/0
    std::size_t epochs = 0;                               // scored epochs of the hypnogram
    std::optional<double> sleep_onset, persistent_sleep;  // seconds
    std::optional<double> point_minus_onset, point_minus_persistent;  // sleep point minus each
    double epoch_s = 0;            // the hypnogram's epoch length; 0: no stages
    bool spindle_scoring = false;  // the file scores spindles (else no precision or recall)
    std::array<StageTally, kStages> stages;  // W, N1, N2, N3, R, as stage_index gives them
    StageTally n2_n3() const;                // N2 and N3 together
};

// The place of a sleep stage in Agreement::stages (-1 for none).
int stage_index(Stage s);

// Overlap of two spans of whole samples [start, end): intersection over union (0 when they
// do not meet).
double iou(long a_start, long a_end, long b_start, long b_end);

struct Span {
    long start, end;  // samples, [start, end)
};

// The pairs (detected, annotated) of a greedy matching, in the order taken: of the pairs
// whose overlap is above 0 and at least match_iou, the largest overlap first (ties: the lower
// detected index, then the lower annotated one), each span in at most one pair. `kept`: the
// partners each detection keeps between scans of the annotations (0: a share of a fixed
// budget), which changes only the time taken.
std::vector<std::pair<std::size_t, std::size_t>> match_spans(const std::vector<Span> &detected,
                                                             const std::vector<Span> &annotated,
                                                             double match_iou,
                                                             std::size_t kept = 0);

// The agreement of the events with the annotations of a recording of `samples` samples at
// 250 Hz whose sleep point is `sleep_point` (0: none).
Agreement agree(const SleepEvents &events, int sleep_point, std::size_t samples,
                const Annotations &annotations, const AgreementOptions &options);

struct Replayed;

// The annotations (already read) against the replay's events, in r.agreement.
void add_agreement(const Annotations &annotations, const AgreementOptions &options, Replayed &r);

}  // namespace replay

#endif
