// The index page: titled by the study's folder, its rows those of study.csv.
#include "study/study_index.h"

#include "writing/html_report.h"

namespace replay {

void write_study_index(std::FILE *f, const std::string &outdir, const std::string &table) {
    std::string folder = outdir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    write_study_page(f, "study " + folder.substr(folder.find_last_of('/') + 1), table);
}

}  // namespace replay
