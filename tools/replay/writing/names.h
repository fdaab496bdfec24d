// The names of per-recording outputs: one rule for every tool that writes them.
#ifndef REPLAY_WRITING_NAMES_H
#define REPLAY_WRITING_NAMES_H

#include <string>
#include <vector>

namespace replay {

// A study's own files in its folder, whose stems no recording's output takes.
constexpr char kStudyTable[] = "study.csv";
constexpr char kStudyPooled[] = "study-agreement.csv";

// One distinct output name per path, from the paths alone: distinct_names's, where "study" or
// "study-agreement" (any case) is followed by '_' until it is distinct (the study's files).
std::vector<std::string> output_names(const std::vector<std::string> &paths);

}  // namespace replay

#endif
