// The human summary: one row per item, one column per recording.
#ifndef REPLAY_WRITING_SUMMARY_H
#define REPLAY_WRITING_SUMMARY_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scoring/replayed.h"

namespace replay {

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows summary_rows(const Replayed &r, bool exact);

// The detector's accepted spindles and, with annotations, the agreement rows.
void scoring_rows(const Replayed &r, bool exact, Rows &rows);

// Labels in the first column, each recording's cells in its own column.
void print_table(std::FILE *out, const std::vector<Rows> &columns);

// The summary as the tool prints it: a title line naming the device, then the table.
std::string summary_text(const std::string &device, const std::vector<Rows> &columns);

}  // namespace replay

#endif
