// Study mode: every recording of a study replayed in its own process, one result set per
// recording in an output folder, and a table with one row per recording.
#ifndef REPLAY_STUDY_STUDY_H
#define REPLAY_STUDY_STUDY_H

#include <cstddef>
#include <string>
#include <vector>

#include "scoring/agreement.h"

namespace replay {

struct StudyOptions {
    std::string outdir;
    int jobs = 0;  // 0: default_jobs of this machine
    bool force = false;
    std::string plot;                      // "", "png" or "svg"
    std::vector<std::string> inputs;       // files and folders
    std::vector<std::string> replay_args;  // the single-replay options, for every worker
    std::string stamp;                     // those options in one line, kept in each JSON
    std::vector<Scorer> annotations;       // naming rules of the paired files, with {stem}
    bool html = false;                     // each recording's page, and index.html
    // The extensions of each recording's outputs: json, csv, then the chart's and the page's.
    std::vector<std::string> extensions() const;
};

// Memory counted for one worker: room for a week-long recording (the longest replayed) with
// every output, which peaks near 95 MB (bench/replay_memory.sh).
constexpr unsigned long long kWorkerBytes = 160ull << 20;

// The default workers at a time: one per core (at least one), but no more than
// `available` bytes of memory hold at kWorkerBytes each (at least one; 0: not known).
std::size_t default_jobs(long cores, unsigned long long available);

// Replays every recording with `self` (this program) as worker processes and writes
// OUTDIR/study.csv. 0: all replayed; 1: some failed (listed); throws Error for the study
// itself (no input, OUTDIR not writable).
int run_study(const StudyOptions &options, const std::string &self);

}  // namespace replay

#endif
