// Resuming a study: the stamp a worker puts in its JSON document, and the recordings whose
// outputs are complete and made with the same options, which a study does not replay again.
#ifndef REPLAY_STUDY_RESUME_H
#define REPLAY_STUDY_RESUME_H

#include <string>
#include <vector>

#include "scoring/replayed.h"

namespace replay {

// The study object a worker puts on the first line of its JSON document: the library
// version, the options stamp, the recording's real path and its cells of study.csv.
std::string study_json(const std::string &stamp, const Replayed &r);

struct Stamp {
    std::string version, options, input, cells;
    std::string comparisons;  // with annotations: comparisons_text's, else empty
};

// The study object of the JSON document at `json_path`; false when it has none (or no such
// file, or not in the form study_json writes).
bool read_stamp(const std::string &json_path, Stamp &stamp);

// Whether the recording's outputs (`prefix` and each of `extensions`: json, csv, the chart's,
// the page's) are regular files newer than the input and its annotation files, by their
// modification and change times, made from this input (the same file: the names may move) by
// this version with the options stamp `options`; `stamp` is then their study object.
bool up_to_date(const std::string &input, const std::vector<Scorer> &annotations,
                const std::string &prefix, const std::vector<std::string> &extensions,
                const std::string &options, Stamp &stamp);

}  // namespace replay

#endif
