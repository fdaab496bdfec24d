// Expert scoring of a recording: spindle lists and hypnograms from EDF+ annotations or from
// CSV/TSV text, and the sleep stages their descriptions name.
#ifndef REPLAY_SCORING_ANNOTATIONS_H
#define REPLAY_SCORING_ANNOTATIONS_H

#include <string>
#include <utility>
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
    // One stage per line ("stage per line"): item k's onset is k and its duration 1, in
    // epochs, until the epoch length is known.
    bool per_epoch = false;
};

// Reads EDF+/BDF+ annotations (an annotation file or a recording's own), or text with
// onset, duration and description columns (a table as the CSV reader reads it, a header
// naming them optional), or a spindle list of start and duration per line. Throws Error.
Annotations read_annotations(const std::string &path);

// Whether the text file at `path` starts with the header of an annotation table (onset,
// duration and description columns), as the readers of recordings do not take it.
bool is_annotation_table(const std::string &path);

// Makes dated onsets relative to `start` (seconds since 1970 of the recording's first sample,
// NaN when unknown). Dates all of 1970-01-01 are onsets without a date (as MNE writes them
// for a recording without a measurement date) and stay as they are. Throws Error when the
// dates cannot be placed.
void resolve_dates(Annotations &a, double start);

enum class Stage { none, wake, n1, n2, n3, rem };

// The stage a description names ("Sleep stage W/1/2/3/4/R", "W", "N1".."N3", "S1".."S4",
// "REM", ...). A bare number names none: it is a code (see StageCodes).
Stage stage_named(const std::string &description);

// What the bare numbers of a hypnogram stand for, since databases number stages differently.
using StageCodes = std::vector<std::pair<long, Stage>>;

// A bare whole number (spaces and quotes around it allowed) in `description`.
bool stage_code_in(const std::string &description, long &code);

// The codes of a list "CODE=STAGE,..." (as in "5=W,4=R,3=N1,2=N2,1=N3,0=N3"; the stage "?"
// marks a code of unscored time), each code once;
// Error naming option `name` otherwise.
StageCodes stage_codes_of(const std::string &list, const std::string &name);

// The name the summary and the JSON give a stage: W, N1, N2, N3, R.
const char *stage_label(Stage s);

// Whether a description is a spindle: it contains `label`, ignoring case.
bool is_spindle(const std::string &description, const std::string &label);

}  // namespace replay

#endif
