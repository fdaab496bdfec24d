// The per-window CSV, row by row.
#include "writing/windows_csv.h"

#include <cerrno>
#include <cstring>

#include "reading/recording.h"

namespace replay {

WindowsCsvWriter::WindowsCsvWriter() : memory_(new TextStream), f_(memory_->f) { put_header(); }

WindowsCsvWriter::WindowsCsvWriter(const std::string &path) : f_(std::fopen(path.c_str(), "w")) {
    if (!f_) throw Error(std::strerror(errno));
    put_header();
}

WindowsCsvWriter::~WindowsCsvWriter() {
    if (f_ && !memory_) std::fclose(f_);
}

void WindowsCsvWriter::put_header() {
    std::fputs("time_s,sqd_fp7,sqd_fp8,isValid", f_);
    for (const char *name : kIndexNames) std::fprintf(f_, ",%s", name);
    for (const char *name : kEnergyNames) std::fprintf(f_, ",%s", name);
    std::fputc('\n', f_);
}

void WindowsCsvWriter::add(const Window &w) {
    put_number(f_, w.time);
    std::fprintf(f_, ",%d,%d,%d", w.sqd[0], w.sqd[1], w.is_valid);
    for (double v : w.index) {
        std::fputc(',', f_);
        put_number(f_, v);
    }
    for (double v : w.energy) {
        std::fputc(',', f_);
        put_number(f_, v);
    }
    std::fputc('\n', f_);
}

std::string WindowsCsvWriter::finish() {
    if (memory_) return memory_->str();
    errno = 0;  // what the last flush says, also of an earlier failed write
    bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    if (!ok) write_failed();
    return "";
}

}  // namespace replay
