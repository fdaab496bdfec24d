// The names of per-recording outputs: one rule for every tool that writes them.
#ifndef REPLAY_NAMES_H
#define REPLAY_NAMES_H

#include <string>
#include <vector>

namespace replay {

// One distinct output name per path, from the path alone: the file's stem, or where stems
// are equal (ignoring case), the stem and the first 8 hex digits of the FNV-1a digest of
// the whole (real) path; "study" is "study_" (study.csv is the table).
std::vector<std::string> output_names(const std::vector<std::string> &paths);

}  // namespace replay

#endif
