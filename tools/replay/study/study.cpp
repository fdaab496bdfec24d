// Study mode: the recordings found and paired with their annotations, their output names,
// the ones whose outputs are up to date, worker processes for the others (this program
// again, one recording each), and study.csv.
#include "study/study.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "reading/recording.h"
#include "scoring/annotations.h"
#include "study/find.h"
#include "study/pairing.h"
#include "study/pooled.h"
#include "study/resume.h"
#include "study/study_folder.h"
#include "study/study_index.h"
#include "study/table.h"
#include "study/workers.h"
#include "writing/names.h"
#include "writing/output_files.h"
#include "writing/output_paths.h"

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

// Removes, by their exact names, the temporary files a worker that failed or was stopped
// may have left for the outputs of `prefix`.
void remove_temporaries(const std::string &prefix, const std::vector<std::string> &extensions,
                        const std::string &suffix) {
    for (const std::string &ext : extensions)
        unlink((prefix + "." + ext + ".tmp-" + suffix).c_str());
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

// A study's recordings, each with its paired annotation file (empty for none), output name
// and options stamp, and the process that runs it.
struct Recordings {
    std::vector<std::string> inputs, names, stamps;
    std::vector<std::vector<Scorer>> paired;  // per recording, every rule's file ("": none)
    std::vector<std::string> tables;  // annotation tables found among the inputs, not replayed
    pid_t run = getpid();
    std::string prefix(const StudyOptions &o, std::size_t i) const {
        return o.outdir + "/" + names[i];
    }
    std::string temporary(std::size_t i) const { return temporary_suffix(run, i); }
};

// Whether a file's name ends like a text table's (.csv, .tsv, .txt, ignoring case).
bool text_table_name(const std::string &path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string ext = path.substr(dot);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".csv" || ext == ".tsv" || ext == ".txt";
}

// Moves the annotation tables left among the inputs (unpaired, or without --annotations)
// from the recordings to the tables.
void set_tables_apart(Recordings &r) {
    std::vector<std::string> recordings;
    for (const std::string &in : r.inputs)
        (text_table_name(in) && is_annotation_table(in) ? r.tables : recordings).push_back(in);
    r.inputs.swap(recordings);
}

Recordings find_recordings(const StudyOptions &o) {
    Recordings r;
    r.inputs = study_inputs(o.inputs, o.outdir);
    // Each recording's paired annotation file where it exists; such files are no recordings,
    // but a recording paired with itself ('{stem}.edf': its own annotations) stays one.
    if (!o.annotations.empty()) {
        std::vector<std::string> taken, found;
        for (const std::string &in : r.inputs)
            for (const Scorer &rule : o.annotations) {
                const std::string a = existing_annotations(rule.path, in);
                if (!a.empty() && real_path(a) != real_path(in)) taken.push_back(real_path(a));
            }
        for (const std::string &in : r.inputs)
            if (std::find(taken.begin(), taken.end(), real_path(in)) == taken.end())
                found.push_back(in);
        r.inputs.swap(found);
    }
    set_tables_apart(r);
    if (r.inputs.empty()) throw Error("no recordings found");
    // Every rule keeps its place, with an empty file where it pairs none with the recording.
    for (const std::string &in : r.inputs) {
        r.paired.emplace_back();
        for (const Scorer &rule : o.annotations)
            r.paired.back().push_back({rule.name, existing_annotations(rule.path, in)});
    }
    r.names = output_names(r.inputs);
    const std::size_t n = r.inputs.size();
    // The options stamp of each recording: with its annotation file, whose change redoes it.
    r.stamps.assign(n, o.stamp);
    for (std::size_t i = 0; i < n; ++i)
        for (const Scorer &a : r.paired[i])
            if (!a.path.empty()) r.stamps[i] += ";annotation_file=" + real_path(a.path);
    return r;
}

// The files a study reads: its recordings and their annotation files.
std::vector<std::string> files_read(const Recordings &r) {
    std::vector<std::string> read = r.inputs;
    for (const std::vector<Scorer> &files : r.paired)
        for (const Scorer &a : files)
            if (!a.path.empty()) read.push_back(a.path);
    return read;
}

// Refuses (Error) a study any file of which, its temporaries too, would replace an input or
// another of its files: the rule of single runs, before anything is written.
void check_study_outputs(const StudyOptions &o, const Recordings &r) {
    const std::size_t n = r.inputs.size();
    const std::string table = o.outdir + "/" + kStudyTable, pooled = o.outdir + "/" + kStudyPooled;
    std::vector<OutputPath> outputs = {
        {table, "the table"},
        {table + ".tmp-" + r.temporary(n), "the table's temporary file"},
        {lock_path(o.outdir), "the lock file"}};
    if (o.html) {
        const std::string index = o.outdir + "/index.html";
        outputs.push_back({index, "the index page"});
        outputs.push_back({index + ".tmp-" + r.temporary(n), "the index page's temporary file"});
    }
    if (!o.annotations.empty()) {
        outputs.push_back({pooled, "the pooled agreement"});
        outputs.push_back({pooled + ".tmp-" + r.temporary(n), "its temporary file"});
    }
    for (std::size_t i = 0; i < n; ++i)
        for (const std::string &ext : o.extensions()) {
            const std::string path = r.prefix(o, i) + "." + ext;
            outputs.push_back({path, "the " + ext + " of " + r.inputs[i]});
            outputs.push_back(
                {path + ".tmp-" + r.temporary(i), "a temporary file of " + r.inputs[i]});
        }
    check_outputs(files_read(r), outputs);
}

// The worker's command line for recording i.
std::vector<std::string> worker_args(const StudyOptions &o, const std::string &self,
                                     const Recordings &r, std::size_t i) {
    const std::string prefix = r.prefix(o, i);
    std::vector<std::string> args = {self};
    args.insert(args.end(), o.replay_args.begin(), o.replay_args.end());
    args.insert(args.end(),
                {"--json", prefix + ".json", "--csv", prefix + ".csv", "--batch-stamp", r.stamps[i],
                 "--batch-name", r.names[i], "--batch-temporary", r.temporary(i)});
    if (!o.plot.empty()) args.insert(args.end(), {"--plot", prefix + "." + o.plot});
    if (o.html) args.insert(args.end(), {"--html", prefix + ".html"});
    for (const Scorer &a : r.paired[i])
        args.insert(args.end(), {"--annotations", a.name + "=" + a.path});
    args.insert(args.end(), {"--", r.inputs[i]});
    return args;
}

// The memory available for new work (MemAvailable), else 0 when not known.
unsigned long long available_memory() {
    std::FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    unsigned long long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}

}  // namespace

std::size_t default_jobs(long cores, unsigned long long available) {
    std::size_t jobs = cores > 0 ? static_cast<std::size_t>(cores) : 1;
    if (available > 0) jobs = std::min(jobs, std::max<std::size_t>(1, available / kWorkerBytes));
    return jobs;
}

namespace {

// The workers at a time: --jobs, else default_jobs(); within what the open-file limit allows.
std::size_t parallel_of(const StudyOptions &o) {
    const std::size_t wanted =
        o.jobs > 0 ? static_cast<std::size_t>(o.jobs)
                   : default_jobs(sysconf(_SC_NPROCESSORS_ONLN), available_memory());
    const std::size_t most = most_workers();
    if (o.jobs > 0 && wanted > most)
        std::fprintf(stderr,
                     "alg-replay: note: %zu workers at a time, as the open-file limit allows\n",
                     most);
    return std::min(wanted, most);
}

// Replays the recordings that are not up to date and writes the table, holding the folder's
// lock. Returns the signal that stopped the study (its workers ended and their temporaries
// removed), else 0 with `status` the study's exit status.
int replay_all(const StudyOptions &o, const std::string &self, const Recordings &r, int &status) {
    FolderLock lock(o.outdir);
    {
        const std::vector<std::string> read = files_read(r);
        std::set<std::string> keep;
        for (const std::string &path : read) keep.insert(real_path(path));
        remove_dead_temporaries(o.outdir, keep);
    }
    const std::size_t n = r.inputs.size();
    std::vector<Stamp> stamps(n);
    std::vector<std::string> errors(n);
    std::vector<char> ok(n, 0);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i) {
        if (!o.force && up_to_date(r.inputs[i], r.paired[i], r.prefix(o, i), o.extensions(),
                                   r.stamps[i], stamps[i]))
            ok[i] = 1;
        else
            queue.push_back(i);
    }
    const std::size_t skipped = n - queue.size();
    // Largest first, so that a long recording started last does not hold up the end.
    std::vector<off_t> size(n, 0);
    for (std::size_t i : queue) {
        struct stat st;
        if (stat(r.inputs[i].c_str(), &st) == 0) size[i] = st.st_size;
    }
    std::stable_sort(queue.begin(), queue.end(),
                     [&size](std::size_t a, std::size_t b) { return size[a] > size[b]; });

    std::vector<std::vector<std::string>> jobs;
    for (std::size_t i : queue) jobs.push_back(worker_args(o, self, r, i));
    std::size_t failed = 0;
    int stopped_by = 0;
    {
        ProgressLine progress(queue.size());
        auto remove = [&](std::size_t i) {
            remove_temporaries(r.prefix(o, i), o.extensions(), r.temporary(i));
        };
        stopped_by = run_workers(
            self, jobs, parallel_of(o),
            [&](const WorkerEnd &end) {
                const std::size_t i = queue[end.job];
                if (end.ok && read_stamp(r.prefix(o, i) + ".json", stamps[i])) {
                    ok[i] = 1;
                } else {
                    errors[i] = end.error;
                    remove(i);
                }
                progress.count(!ok[i]);
            },
            [&](std::size_t job) { remove(queue[job]); });
        failed = progress.failed();
    }
    if (stopped_by) return stopped_by;

    remove_temporaries_on_signals();
    std::string table = study_header() + "\n";
    std::vector<Comparison> comparisons;
    for (std::size_t i = 0; i < n; ++i) {
        table += study_row(r.inputs[i], r.names[i], ok[i] ? &stamps[i].cells : nullptr, errors[i]) +
                 "\n";
        if (!ok[i]) continue;
        const std::vector<Comparison> made = comparisons_of(stamps[i].comparisons);
        comparisons.insert(comparisons.end(), made.begin(), made.end());
    }
    const std::string pooled = o.annotations.empty() ? "" : pooled_csv(comparisons);
    OutputFiles out(r.temporary(n));
    out.add(o.outdir + "/" + kStudyTable, table);
    if (!pooled.empty()) out.add(o.outdir + "/" + kStudyPooled, pooled);
    if (o.html)
        out.add_stream(o.outdir + "/index.html",
                       [&](std::FILE *f) { write_study_index(f, o.outdir, table); });
    out.commit();
    std::printf("study: %zu recordings, %zu replayed, %zu up to date, %zu failed; table %s\n", n,
                queue.size() - failed, skipped, failed, (o.outdir + "/" + kStudyTable).c_str());
    for (std::size_t i = 0; i < n; ++i)
        if (!ok[i]) std::printf("failed: %s: %s\n", r.inputs[i].c_str(), errors[i].c_str());
    for (const std::string &t : r.tables)
        std::printf(
            "skipped: %s: an annotation table (onset, duration, description), not a recording; "
            "pair it with its recording with --annotations, as in --annotations '{stem}.csv'\n",
            t.c_str());
    if (!pooled.empty())
        std::printf("pooled agreement (%s):\n%s", (o.outdir + "/" + kStudyPooled).c_str(),
                    pooled.c_str());
    status = failed ? 1 : 0;
    return 0;
}

}  // namespace

std::vector<std::string> StudyOptions::extensions() const {
    std::vector<std::string> e = {"json", "csv"};
    if (!plot.empty()) e.push_back(plot);
    if (html) e.push_back("html");
    return e;
}

int run_study(const StudyOptions &o, const std::string &self) {
    if (mkdir(o.outdir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error(o.outdir + ": cannot make the folder: " + std::strerror(errno));
    struct stat st;
    if (stat(o.outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(o.outdir + ": not a folder");
    const Recordings r = find_recordings(o);
    check_study_outputs(o, r);
    int status = 0;
    const int stopped_by = replay_all(o, self, r, status);
    if (!stopped_by) return status;
    // Ended by the signal as a single run is, after the workers' clean-up and the lock's.
    signal(stopped_by, SIG_DFL);
    raise(stopped_by);
    throw Error("stopped by a signal");
}

}  // namespace replay
