// Study mode: the recordings found and paired with their annotations, their output names,
// the ones whose outputs are up to date, worker processes for the others (this program
// again, one recording each), and study.csv.
#include "study/study.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reading/recording.h"
#include "study/find.h"
#include "study/pairing.h"
#include "study/resume.h"
#include "study/table.h"
#include "study/workers.h"
#include "writing/names.h"
#include "writing/output_files.h"

namespace replay {

namespace {

std::string clock_text(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Removes the temporary files a stopped worker may have left for the outputs `name`.
void remove_temporaries(const std::string &outdir, const std::string &name) {
    DIR *d = opendir(outdir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string f = e->d_name;
        if (f.compare(0, name.size() + 1, name + ".") == 0 && f.find(".tmp-") != std::string::npos)
            std::remove((outdir + "/" + f).c_str());
    }
    closedir(d);
}

// Progress on standard error, only when it is a terminal.
class ProgressLine {
  public:
    explicit ProgressLine(std::size_t total) : total_(total), shown_(isatty(2)), start_(now()) {}
    ~ProgressLine() {
        if (shown_ && done_ > 0) std::fputc('\n', stderr);
    }
    void count(bool failed) {
        ++done_;
        failed_ += failed;
        if (!shown_) return;
        const double elapsed = now() - start_;
        const double left =
            elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_);
        std::fprintf(stderr, "\rstudy: %zu/%zu done, %zu failed, %s elapsed, %s left   ", done_,
                     total_, failed_, clock_text(elapsed).c_str(), clock_text(left).c_str());
        std::fflush(stderr);
    }
    std::size_t failed() const { return failed_; }

  private:
    std::size_t total_, done_ = 0, failed_ = 0;
    bool shown_;
    double start_;
};

}  // namespace

int run_study(const StudyOptions &o, const std::string &self) {
    if (mkdir(o.outdir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error(o.outdir + ": cannot make the folder: " + std::strerror(errno));
    struct stat st;
    if (stat(o.outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(o.outdir + ": not a folder");
    std::vector<std::string> inputs = study_inputs(o.inputs, o.outdir);
    // Each recording's paired annotation file where it exists; such files are no recordings,
    // but a recording paired with itself ('{stem}.edf': its own annotations) stays one.
    std::vector<std::string> paired;
    if (!o.annotations.empty()) {
        std::vector<std::string> taken, found;
        for (const std::string &in : inputs) {
            const std::string a = existing_annotations(o.annotations, in);
            if (!a.empty() && real_path(a) != real_path(in)) taken.push_back(real_path(a));
        }
        for (const std::string &in : inputs)
            if (std::find(taken.begin(), taken.end(), real_path(in)) == taken.end())
                found.push_back(in);
        inputs.swap(found);
        for (const std::string &in : inputs)
            paired.push_back(existing_annotations(o.annotations, in));
    }
    if (inputs.empty()) throw Error("no recordings found");
    const std::vector<std::string> names = output_names(inputs);
    const std::size_t n = inputs.size();
    paired.resize(n);
    // The options stamp of each recording: with its annotation file, whose change redoes it.
    std::vector<std::string> stamps(n, o.stamp);
    for (std::size_t i = 0; i < n; ++i)
        if (!paired[i].empty()) stamps[i] += ";annotation_file=" + real_path(paired[i]);
    std::vector<std::string> cells(n), errors(n);
    std::vector<char> ok(n, 0);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i) {
        if (!o.force && up_to_date(inputs[i], paired[i], o.outdir + "/" + names[i], o.plot,
                                   stamps[i], cells[i]))
            ok[i] = 1;
        else
            queue.push_back(i);
    }
    const std::size_t skipped = n - queue.size();
    // Largest first, so that a long recording started last does not hold up the end.
    std::vector<off_t> size(n, 0);
    for (std::size_t i : queue)
        if (stat(inputs[i].c_str(), &st) == 0) size[i] = st.st_size;
    std::stable_sort(queue.begin(), queue.end(),
                     [&size](std::size_t a, std::size_t b) { return size[a] > size[b]; });

    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i : queue) {
        const std::string prefix = o.outdir + "/" + names[i];
        std::vector<std::string> args = {self};
        args.insert(args.end(), o.replay_args.begin(), o.replay_args.end());
        args.insert(args.end(), {"--json", prefix + ".json", "--csv", prefix + ".csv",
                                 "--batch-stamp", stamps[i]});
        if (!o.plot.empty()) args.insert(args.end(), {"--plot", prefix + "." + o.plot});
        if (!paired[i].empty()) args.insert(args.end(), {"--annotations", paired[i]});
        args.insert(args.end(), {"--", inputs[i]});
        jobs.push_back(args);
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t parallel = static_cast<std::size_t>(o.jobs > 0  ? o.jobs
                                                          : cores > 0 ? cores
                                                                      : 1);
    std::size_t failed = 0;
    {
        ProgressLine progress(queue.size());
        run_workers(
            self, jobs, parallel,
            [&](const WorkerEnd &end) {
                const std::size_t i = queue[end.job];
                Stamp stamp;
                if (end.ok && read_stamp(o.outdir + "/" + names[i] + ".json", stamp)) {
                    cells[i] = stamp.cells;
                    ok[i] = 1;
                } else {
                    errors[i] = end.error;
                    remove_temporaries(o.outdir, names[i]);
                }
                progress.count(!ok[i]);
            },
            [&](std::size_t job) { remove_temporaries(o.outdir, names[queue[job]]); });
        failed = progress.failed();
    }

    remove_temporaries_on_signals();
    std::string table = study_header() + "\n";
    for (std::size_t i = 0; i < n; ++i)
        table += study_row(inputs[i], names[i], ok[i] ? &cells[i] : nullptr, errors[i]) + "\n";
    OutputFiles out;
    out.add(o.outdir + "/study.csv", table);
    out.commit();
    std::printf("study: %zu recordings, %zu replayed, %zu up to date, %zu failed; table %s\n", n,
                queue.size() - failed, skipped, failed, (o.outdir + "/study.csv").c_str());
    for (std::size_t i = 0; i < n; ++i)
        if (!ok[i]) std::printf("failed: %s: %s\n", inputs[i].c_str(), errors[i].c_str());
    return failed ? 1 : 0;
}

}  // namespace replay
