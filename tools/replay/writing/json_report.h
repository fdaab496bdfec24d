// The JSON report of a replay, as text.
#ifndef REPLAY_WRITING_JSON_REPORT_H
#define REPLAY_WRITING_JSON_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "scoring/replayed.h"

namespace replay {

// Writes every recording's input, windows and report in one document; a number that is not finite
// is written as null. A study's worker adds its `study` object (JSON text) on the first line.
// Without `with_windows` the per-window lists are empty: "windows":[] and the scores' "curve":[].
void write_json(std::FILE *f, const std::vector<const Replayed *> &all, const std::string &device,
                const std::string &study = "", bool with_windows = true);
// The same document as text.
std::string json_document(const std::vector<const Replayed *> &all, const std::string &device,
                          const std::string &study = "", bool with_windows = true);

// A document of json_document with windows but none in it (their objects left out) as
// json_document writes it without windows: its score curves emptied.
std::string without_score_curves(const std::string &document);

// The "events" and "agreement" members of a recording's object.
void json_scoring(std::FILE *f, const Replayed &r);

}  // namespace replay

#endif
