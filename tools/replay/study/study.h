// Study mode: every recording of a study replayed in its own process, one result set per
// recording in an output folder, and a table with one row per recording.
#ifndef REPLAY_STUDY_STUDY_H
#define REPLAY_STUDY_STUDY_H

#include <string>
#include <vector>

#include "scoring/agreement.h"

namespace replay {

struct StudyOptions {
    std::string outdir;
    int jobs = 0;  // 0: one per core
    bool force = false;
    std::string plot;                      // "", "png" or "svg"
    std::vector<std::string> inputs;       // files and folders
    std::vector<std::string> replay_args;  // the single-replay options, for every worker
    std::string stamp;                     // those options in one line, kept in each JSON
    std::vector<Scorer> annotations;       // naming rules of the paired files, with {stem}
};

// Replays every recording with `self` (this program) as worker processes and writes
// OUTDIR/study.csv. 0: all replayed; 1: some failed (listed); throws Error for the study
// itself (no input, OUTDIR not writable).
int run_study(const StudyOptions &options, const std::string &self);

}  // namespace replay

#endif
