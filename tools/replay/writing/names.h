// The names of per-recording outputs: one rule for every tool that writes them.
#ifndef REPLAY_WRITING_NAMES_H
#define REPLAY_WRITING_NAMES_H

#include <string>
#include <vector>

namespace replay {

// One distinct output name per path, from the paths alone: distinct_names's, where "study"
// (any case) is followed by '_' until it is distinct (study.csv is the table).
std::vector<std::string> output_names(const std::vector<std::string> &paths);

}  // namespace replay

#endif
