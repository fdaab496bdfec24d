// The texts of a replay: the per-window CSV and the JSON report.
#ifndef REPLAY_WRITING_REPORT_TEXT_H
#define REPLAY_WRITING_REPORT_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

#include "scoring/replayed.h"

namespace replay {

// One row per evaluated window: time, both quality codes, isValid, the six indices, the ten
// energies.
std::string windows_csv(const Replayed &r);
// Its header line, and one window's row.
void put_windows_header(std::FILE *f);
void put_window_row(std::FILE *f, const Window &w);

// Every recording's input, windows and report in one document; a number that is not finite
// is written as null. A study's worker adds its `study` object (JSON text) on the first line.
std::string json_document(const std::vector<const Replayed *> &all, const std::string &device,
                          const std::string &study = "");

// The "events" and "agreement" members of a recording's object.
void json_scoring(std::FILE *f, const Replayed &r);

}  // namespace replay

#endif
