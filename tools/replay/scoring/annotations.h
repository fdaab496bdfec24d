// Expert scoring of a recording: spindle lists and hypnograms from EDF+ annotations or from
// CSV/TSV text, and the sleep stages their descriptions name.
#ifndef REPLAY_SCORING_ANNOTATIONS_H
#define REPLAY_SCORING_ANNOTATIONS_H

#include <string>
#include <vector>

namespace replay {

struct Annotation {
    double onset, duration;  // seconds from the start of the recording
    std::string description;
};

struct Annotations {
    std::string path;
    std::string format;  // "EDF+", "BDF+", "CSV", "spindle list"
    std::vector<Annotation> items;
    // Onsets written as dates ("2001-09-09 01:46:41.500", as in MNE's CSV export): seconds
    // since 1970-01-01 until resolve_dates makes them relative to the recording's start.
    bool dated = false;
};

// Reads EDF+/BDF+ annotations (an annotation file or a recording's own), or text with
// onset, duration and description columns (a table as the CSV reader reads it, a header
// naming them optional), or a spindle list of start and duration per line. Throws Error.
Annotations read_annotations(const std::string &path);

// Makes dated onsets relative to `start` (seconds since 1970 of the recording's first sample,
// NaN when unknown). Dates all of 1970-01-01 are onsets without a date (as MNE writes them
// for a recording without a measurement date) and stay as they are. Throws Error when the
// dates cannot be placed.
void resolve_dates(Annotations &a, double start);

enum class Stage { none, wake, n1, n2, n3, rem };

// The stage a description names ("Sleep stage W/1/2/3/4/R", "W", "N1".."N3", "REM", ...).
Stage stage_named(const std::string &description);

// The usual short name of a stage: "W", "N1", "N2", "N3", "R" ("" for none).
const char *stage_label(Stage s);

// The stage scored at each time, from the stage annotations (the last one that covers it).
class StageTimeline {
  public:
    explicit StageTimeline(const Annotations &a);
    Stage at(double seconds) const;

  private:
    struct Run {
        double from, to;
        Stage stage;
    };
    std::vector<Run> runs_;  // by start
    double longest_ = 0;
};

// Whether a description is a spindle: it contains `label`, ignoring case.
bool is_spindle(const std::string &description, const std::string &label);

}  // namespace replay

#endif
