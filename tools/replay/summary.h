// The human summary: one row per item, one column per recording.
#ifndef REPLAY_SUMMARY_H
#define REPLAY_SUMMARY_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "recording.h"

namespace replay {

using Rows = std::vector<std::pair<std::string, std::string>>;

// A number with `decimals` digits after the point (printf "%.Nf"; "nan",
// "inf", "-inf"), or with `exact` its 64-bit IEEE pattern in 16 hex digits.
std::string number(double v, int decimals, bool exact);

Rows summary_rows(const Recording &rec, const Analysis &a, bool exact);

// The detector's accepted spindles and, with annotations, the agreement rows.
void scoring_rows(const Analysis &a, bool exact, Rows &rows);

// Labels in the first column, each recording's cells in its own column.
void print_table(std::FILE *out, const std::vector<Rows> &columns);

// The summary as the tool prints it: a title line naming the device, then the table.
std::string summary_text(const std::string &device, const std::vector<Rows> &columns);

}  // namespace replay

#endif
