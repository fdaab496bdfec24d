// Study mode: every recording of a study replayed in its own process, one result set per
// recording in an output folder, and a table with one row per recording.
#ifndef REPLAY_BATCH_H
#define REPLAY_BATCH_H

#include <string>
#include <vector>

#include "scoring/replayed.h"
#include "writing/names.h"

namespace replay {

struct BatchOptions {
    std::string outdir;
    int jobs = 0;  // 0: one per core
    bool force = false;
    std::string plot;                      // "", "png" or "svg"
    std::vector<std::string> inputs;       // files and folders
    std::vector<std::string> replay_args;  // the single-replay options, for every worker
    std::string stamp;                     // those options in one line, kept in each JSON
    std::string annotations;               // naming rule of the paired files, with {stem}
};

// The annotation file `rule` pairs with a recording: the rule with {stem} replaced by the
// recording's file name without its extension, in the recording's folder.
std::string paired_annotations(const std::string &rule, const std::string &recording);

// Replays every recording with `self` (this program) as worker processes and writes
// OUTDIR/study.csv. 0: all replayed; 1: some failed (listed); throws Error for the study
// itself (no input, OUTDIR not writable).
int run_batch(const BatchOptions &options, const std::string &self);

// The recordings of the inputs: files as given, folders searched recursively for the
// extensions the tool reads, `outdir` skipped; sorted within each folder.
std::vector<std::string> study_inputs(const std::vector<std::string> &inputs,
                                      const std::string &outdir);

// The study object a worker puts on the first line of its JSON document: the library
// version, the options stamp, the recording's real path and its study.csv cells.
std::string study_json(const std::string &stamp, const Replayed &r);

// The columns of study.csv.
extern const char kStudyHeader[];

}  // namespace replay

#endif
