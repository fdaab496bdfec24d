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

// One scorer's annotations: its name and its file (or a study's naming rule); an empty
// file: the scorer did not score this recording, and keeps its place among the scorers.
struct Scorer {
    std::string name, path;
};

struct AgreementOptions {
    std::vector<Scorer> scorers;  // the first is the reference of the study table; none: no
                                  // agreement
    std::string spindle_label = kSpindleLabel;
    double match_iou = kMatchIou;
    double epoch_s = 0;      // 0: the largest common divisor of the stage rows' lengths
    StageCodes stage_codes;  // what bare numbers stand for in a hypnogram
    std::optional<double> span_from, span_to;  // the scored span, seconds; empty: its edge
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

// The by-event figures of one list of spindles (the test) against another (the reference)
// on one span.
struct Counts {
    std::size_t tp = 0, fp = 0, fn = 0;
    std::optional<double> precision, recall, f1;  // empty where the ratio is 0/0
};
constexpr int kIouSteps = 9;  // F1 at IoU 0.1, 0.2, ... 0.9
struct SpanMatch {
    std::size_t annotated = 0, detected = 0;  // reference and test spindles on the span
    Counts any_overlap;                       // pairs by any overlap (IoU > 0)
    std::size_t pairs = 0;                    // the matches at the threshold, and over them:
    std::optional<double> onset_mean, onset_sd, offset_mean, offset_sd;  // test minus reference
    std::optional<double> iou_mean;
    std::optional<double> f1_at[kIouSteps];
};

struct Agreement {
    std::string path, format;
    std::string spindle_label;
    double match_iou = kMatchIou;
    std::string scorer;
    std::size_t annotations = 0;  // in the file
    bool searched = false;        // the detector's search began, so spindles were counted
    double from_s = 0, to_s = 0;  // the part of the recording counted
    std::size_t annotated = 0, detected = 0;  // spindles in that part
    std::size_t tp = 0, fp = 0, fn = 0;
    std::optional<double> precision, recall, f1;   // empty where the ratio is 0/0
    SpanMatch spindles;                            // timing and other criteria
    std::optional<double> span_from_s, span_to_s;  // the scored span, where given
    double whole_from_s = 0, whole_to_s = 0;       // the scored span, edges filled in
    std::size_t whole_annotated = 0;               // spindles whose start lies in it
    std::optional<double> whole_recall;            // tp over them: those before the search missed
    std::size_t epochs = 0;                        // scored epochs of the hypnogram
    std::optional<double> sleep_onset, persistent_sleep;              // seconds
    std::optional<double> point_minus_onset, point_minus_persistent;  // sleep point minus each
    double epoch_s = 0;            // the hypnogram's epoch length; 0: no stages
    bool spindle_scoring = false;  // the file scores spindles (else no precision or recall)
    std::array<StageTally, kStages> stages;  // W, N1, N2, N3, R, as stage_index gives them
    StageTally n2_n3() const;                // N2 and N3 together
};

// The place of a sleep stage in Agreement::stages (-1 for none).
int stage_index(Stage s);

// Two scorers against each other on the detector's evaluation span, the first-named the
// reference.
struct ScorerPair {
    std::string reference, test;
    std::size_t reference_at = 0, test_at = 0;  // their places among the scorers, from 0
    double match_iou = kMatchIou;
    bool searched = false;
    double from_s = 0, to_s = 0;
    Counts matched;
    SpanMatch spindles;
};

// One row of the matched events: a detection against one scorer, or an annotated spindle.
struct MatchRow {
    std::string scorer, source;  // source: "detected" or the scorer's name
    std::size_t index;           // from 1, in the order detected or of the file
    double start_s, end_s;
    const char *status;                                    // "TP", "FP", "FN", "outside"
    std::optional<std::size_t> partner;                    // the matched event's index
    std::optional<double> iou, onset_error, offset_error;  // detected minus annotated, s
    Stage stage;                                           // at the midpoint; none where unknown
    std::optional<SpindleProperties> properties;           // of a detection
};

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
// 250 Hz whose sleep point is `sleep_point` (0: none), by the scorer named `scorer`; with
// `rows`, its matched events are added to them.
Agreement agree(const SleepEvents &events, int sleep_point, std::size_t samples,
                const Annotations &annotations, const AgreementOptions &options,
                const std::string &scorer = "scorer1", std::vector<MatchRow> *rows = nullptr);

struct Replayed;

// Each scorer's annotations, read (none for a scorer without a file).
std::vector<Annotations> read_scorers(const std::vector<Scorer> &scorers);

// Each scorer's annotations (read_scorers', in the order of options.scorers) against the
// replay's events: r.agreement (the first scorer's, empty where it has no file),
// r.other_scorers, r.scorer_pairs and r.matches; scorers without a file are left out.
void add_agreement(const std::vector<Annotations> &annotations, const AgreementOptions &options,
                   Replayed &r);

// The scorer named in a --annotations value: NAME=FILE where NAME holds no '/' and no
// '{' (./FILE for a file whose name holds '='), else FILE named by its position, from 1.
Scorer scorer_of(const std::string &value, std::size_t position);

}  // namespace replay

#endif
