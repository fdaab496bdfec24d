// A study's index page, OUTDIR/index.html: the table's rows, linking each recording's page.
#ifndef REPLAY_STUDY_STUDY_INDEX_H
#define REPLAY_STUDY_STUDY_INDEX_H

#include <cstdio>
#include <string>

namespace replay {

// Writes the index page of the study in `outdir` whose study.csv is `table`.
void write_study_index(std::FILE *f, const std::string &outdir, const std::string &table);

}  // namespace replay

#endif
