// The study table, study.csv: its columns, each with the cell it gives a recording, and the
// rows made of them. The tool, the replay library and its callers all take them from here.
#ifndef REPLAY_STUDY_TABLE_H
#define REPLAY_STUDY_TABLE_H

#include <cstddef>
#include <string>

#include "scoring/replayed.h"

namespace replay {

// What a row of study.csv is made of: the recording as the study was given it, its output
// name, whether it was replayed (else `error` says why not), and the replay that the cells
// from "format" on are made of.
struct StudyRow {
    const std::string &path;
    const std::string &name;
    bool ok;
    const std::string &error;
    const Replayed *replayed;
};

// What a column's cells hold: numbers (empty where there is none), text, or whole numbers
// (empty where there is none).
enum class CellKind { real, text, integer };

struct StudyColumn {
    const char *name;
    CellKind kind;
    std::string (*cell)(const StudyRow &row);
};

extern const StudyColumn kStudyColumns[];
extern const std::size_t kStudyColumnCount;
// The columns from "format" on are the replay's: a worker keeps their cells in its JSON, and
// a recording that failed has them empty.
constexpr std::size_t kFirstReplayColumn = 4;

// The header line of study.csv, without its end.
std::string study_header();

// The replay's cells, from "format" on, separated by commas.
std::string replay_cells(const Replayed &r);

// Whether `cells` (replay_cells' of some version, as a stamp keeps them) hold one cell per
// replay column of today's table; a stamp written before a column was added does not.
bool cells_fit_columns(const std::string &cells);

// The row of study.csv, without its end, of the recording `path` with output name `name`:
// replayed, with the cells replay_cells gave (`cells` not null), or failed with `error`.
std::string study_row(const std::string &path, const std::string &name, const std::string *cells,
                      const std::string &error);

}  // namespace replay

#endif
