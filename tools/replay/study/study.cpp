// Study mode: the recordings found, their output names, worker processes (this program
// again, one recording each), resuming from complete outputs, and study.csv.
#include "study/study.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "reading/recording.h"
#include "writing/number.h"
#include "writing/output_files.h"

namespace replay {

const char kStudyHeader[] =
    "path,name,status,error,format,duration_s,source_rate_hz,windows,good_windows,"
    "good_share_pct,mean_mindfulness,mean_focus,mean_emotion,mean_stress,mean_fatigue,"
    "mean_relaxation,rel_alpha_pct,rel_beta_pct,rel_theta_pct,focus_score_mean,"
    "focus_score_max,focus_rank,stress_score_mean,fatigue_score_mean,map_focus,map_stress,"
    "map_fatigue,mindfulness_score,coherence_delta,coherence_theta,coherence_alpha,"
    "coherence_beta,coherence_gamma,sleep_point,sleep_time_s,annotations,annotated_spindles,"
    "detected_spindles,spindle_tp,spindle_fp,spindle_fn,spindle_precision,spindle_recall,"
    "spindle_f1,sleep_onset_s,persistent_sleep_s,sleep_point_minus_onset_s,"
    "sleep_point_minus_persistent_s";

namespace {

// Extensions of the recordings a folder search takes (compared ignoring case).
const char *const kStudyExtensions[] = {"edf", "bdf", "rec", "csv", "tsv", "txt", "log", "xdf"};

// Columns from "format" on.
std::size_t cell_count() {
    return static_cast<std::size_t>(
               std::count(kStudyHeader, kStudyHeader + sizeof kStudyHeader, ',')) -
           3;
}

std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string number_cell(double v) {
    TextStream t;
    put_number(t.f, v);
    return t.str();
}

template <class T>
std::string optional_cell(const std::optional<T> &v) {
    return v ? number_cell(static_cast<double>(*v)) : "";
}

// The cells of study.csv from "format" on.
std::string study_cells(const Replayed &r) {
    const Recording &rec = r.rec;
    const Report &rep = r.analysis.report;
    std::vector<std::string> c;
    c.push_back(csv_field(rec.format));
    c.push_back(number_cell(static_cast<double>(rec.length()) / kRate));
    c.push_back(number_cell(rec.source_rate));
    c.push_back(number_cell(static_cast<double>(rep.windows)));
    c.push_back(number_cell(static_cast<double>(rep.valid)));
    c.push_back(rep.windows ? number_cell(100.0 * static_cast<double>(rep.valid) /
                                          static_cast<double>(rep.windows))
                            : "");
    for (int k = 0; k < kIndexCount; ++k) c.push_back(optional_cell(rep.index_mean[k]));
    for (int k = 0; k < 3; ++k) c.push_back(optional_cell(rep.valid_relative[k]));
    c.push_back(rep.focus_score ? number_cell(rep.focus_score->mean) : "");
    c.push_back(rep.focus_score ? number_cell(rep.focus_score->max) : "");
    c.push_back(rep.focus_score ? number_cell(rep.focus_score->rank) : "");
    c.push_back(rep.stress_score ? number_cell(rep.stress_score->mean) : "");
    c.push_back(rep.fatigue_score ? number_cell(rep.fatigue_score->mean) : "");
    c.push_back(optional_cell(rep.map_focus));
    c.push_back(optional_cell(rep.map_stress));
    c.push_back(optional_cell(rep.map_fatigue));
    c.push_back(rep.mindfulness ? number_cell((*rep.mindfulness)[3]) : "");
    for (int k = 0; k < 5; ++k)
        c.push_back(rep.coherence ? number_cell((*rep.coherence)[static_cast<std::size_t>(k)])
                                  : "");
    c.push_back(number_cell(r.analysis.sleep_point));
    c.push_back(optional_cell(rep.sleep_time));
    // Agreement with the paired annotations: empty without them; the spindle counts also
    // where the detector's search never began.
    const std::optional<Agreement> &g = r.agreement;
    const bool counted = g && g->searched;
    c.push_back(g ? csv_field(g->path) : "");
    for (std::size_t v :
         {g ? g->annotated : 0, g ? g->detected : 0, g ? g->tp : 0, g ? g->fp : 0, g ? g->fn : 0})
        c.push_back(counted ? number_cell(static_cast<double>(v)) : "");
    for (const std::optional<double> &v :
         {g ? g->precision : std::nullopt, g ? g->recall : std::nullopt, g ? g->f1 : std::nullopt,
          g ? g->sleep_onset : std::nullopt, g ? g->persistent_sleep : std::nullopt,
          g ? g->point_minus_onset : std::nullopt, g ? g->point_minus_persistent : std::nullopt})
        c.push_back(optional_cell(v));
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) out += (i ? "," : "") + c[i];
    return out;
}

// The JSON string that starts at s[pos] ('"'), as json_string writes it; pos moves past it.
bool read_json_string(const std::string &s, std::size_t &pos, std::string &out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= s.size()) return false;
        if (s[pos] == 'u') {
            if (pos + 4 >= s.size()) return false;
            out += static_cast<char>(std::strtol(s.substr(pos + 1, 4).c_str(), nullptr, 16));
            pos += 4;
        } else {
            out += s[pos];
        }
    }
    return false;
}

struct Stamp {
    std::string version, options, input, cells;
};

// The path with every link and "..", or as given when it cannot be resolved.
std::string real_path(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : path;
    std::free(real);
    return out;
}

// The study object of a worker's JSON document (its first line).
bool read_stamp(const std::string &json_path, Stamp &stamp) {
    std::ifstream in(json_path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return false;
    std::size_t pos = line.find(",\"study\":{\"version\":");
    if (pos == std::string::npos) return false;
    pos += std::strlen(",\"study\":{\"version\":");
    if (!read_json_string(line, pos, stamp.version)) return false;
    if (line.compare(pos, 11, ",\"options\":") != 0) return false;
    pos += 11;
    if (!read_json_string(line, pos, stamp.options)) return false;
    if (line.compare(pos, 9, ",\"input\":") != 0) return false;
    pos += 9;
    if (!read_json_string(line, pos, stamp.input)) return false;
    if (line.compare(pos, 7, ",\"row\":") != 0) return false;
    pos += 7;
    return read_json_string(line, pos, stamp.cells);
}

bool newer(const struct stat &a, const struct stat &b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

std::vector<std::string> outputs_of(const std::string &prefix, const std::string &plot) {
    std::vector<std::string> out = {prefix + ".json", prefix + ".csv"};
    if (!plot.empty()) out.push_back(prefix + "." + plot);
    return out;
}

// The recording's study.csv cells when its outputs are complete, newer than the input and
// made from it (the same file, the names may move) with these options and this version.
// `annotations`: the paired file, empty when there is none; `options` the stamp with it.
bool up_to_date(const std::string &input, const std::string &annotations, const std::string &prefix,
                const BatchOptions &o, const std::string &options, std::string &cells) {
    struct stat in, ann, out;
    if (stat(input.c_str(), &in) != 0) return false;
    if (!annotations.empty() && stat(annotations.c_str(), &ann) != 0) return false;
    for (const std::string &path : outputs_of(prefix, o.plot))
        if (stat(path.c_str(), &out) != 0 || !S_ISREG(out.st_mode) || !newer(out, in) ||
            (!annotations.empty() && !newer(out, ann)))
            return false;
    Stamp stamp;
    if (!read_stamp(prefix + ".json", stamp) || stamp.version != REPLAY_VERSION ||
        stamp.options != options || stamp.input != real_path(input))
        return false;
    cells = stamp.cells;
    return true;
}

// Removes the temporary files a stopped worker may have left for `prefix`.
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

bool has_study_extension(const std::string &name) {
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *e : kStudyExtensions)
        if (ext == e) return true;
    return false;
}

void search(const std::string &dir, const struct stat &skip, bool skip_valid,
            std::vector<std::string> &found) {
    DIR *d = opendir(dir.c_str());
    if (!d) throw Error(dir + ": cannot read the folder: " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string path = dir + (dir.back() == '/' ? "" : "/") + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (skip_valid && st.st_dev == skip.st_dev && st.st_ino == skip.st_ino) continue;
            search(path, skip, skip_valid, found);
        } else if (has_study_extension(n) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found.push_back(path);
        }
    }
}

volatile sig_atomic_t g_stop = 0;
extern "C" void on_stop(int sig) { g_stop = sig; }

struct Worker {
    std::size_t item;
    std::FILE *err;  // its standard error
};

// Starts `self` on one recording, its standard error into an unnamed file.
pid_t start_worker(const std::string &self, const std::vector<std::string> &args, Worker &w) {
    w.err = std::tmpfile();
    if (!w.err) throw Error(std::string("cannot make a temporary file: ") + std::strerror(errno));
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw Error(std::string("cannot start a worker: ") + std::strerror(errno));
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        dup2(fileno(w.err), 2);
        execv(self.c_str(), argv.data());
        std::fprintf(stderr, "alg-replay: cannot run %s: %s\n", self.c_str(), std::strerror(errno));
        _exit(2);
    }
    return pid;
}

// The worker's last line on standard error, without the tool's name.
std::string error_of(std::FILE *err, int status) {
    std::rewind(err);
    std::string last, line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, err)) {
        line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) last = line;
    }
    if (last.compare(0, 12, "alg-replay: ") == 0) last.erase(0, 12);
    if (last.empty())
        last = WIFSIGNALED(status) ? "stopped by signal " + std::to_string(WTERMSIG(status))
                                   : "failed with status " + std::to_string(WEXITSTATUS(status));
    return last;
}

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

}  // namespace

std::vector<std::string> study_inputs(const std::vector<std::string> &inputs,
                                      const std::string &outdir) {
    struct stat skip;
    bool skip_valid = stat(outdir.c_str(), &skip) == 0;
    std::vector<std::string> found;
    for (const std::string &in : inputs) {
        struct stat st;
        if (stat(in.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (skip_valid && st.st_dev == skip.st_dev && st.st_ino == skip.st_ino) continue;
            search(in, skip, skip_valid, found);
        } else {
            found.push_back(in);
        }
    }
    return found;
}

std::string paired_annotations(const std::string &rule, const std::string &recording) {
    const std::size_t slash = recording.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : recording.substr(0, slash + 1);
    std::string stem = recording.substr(dir.size());
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    std::string out = rule;
    for (std::size_t at = out.find("{stem}"); at != std::string::npos;
         at = out.find("{stem}", at + stem.size()))
        out.replace(at, 6, stem);
    return dir + out;
}

std::string study_json(const std::string &stamp, const Replayed &r) {
    TextStream t;
    std::fputs("{\"version\":", t.f);
    json_string(t.f, REPLAY_VERSION);
    std::fputs(",\"options\":", t.f);
    json_string(t.f, stamp);
    std::fputs(",\"input\":", t.f);
    json_string(t.f, real_path(r.rec.path));
    std::fputs(",\"row\":", t.f);
    json_string(t.f, study_cells(r));
    std::fputc('}', t.f);
    return t.str();
}

int run_batch(const BatchOptions &o, const std::string &self) {
    if (mkdir(o.outdir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Error(o.outdir + ": cannot make the folder: " + std::strerror(errno));
    struct stat st;
    if (stat(o.outdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(o.outdir + ": not a folder");
    std::vector<std::string> inputs = study_inputs(o.inputs, o.outdir);
    // Each recording's paired annotation file where it exists; such files are no recordings.
    std::vector<std::string> paired;
    if (!o.annotations.empty()) {
        std::vector<std::string> found;
        std::vector<std::string> taken;
        for (const std::string &in : inputs) {
            const std::string a = paired_annotations(o.annotations, in);
            if (stat(a.c_str(), &st) == 0 && S_ISREG(st.st_mode)) taken.push_back(real_path(a));
        }
        for (const std::string &in : inputs)
            if (std::find(taken.begin(), taken.end(), real_path(in)) == taken.end())
                found.push_back(in);
        inputs.swap(found);
        for (const std::string &in : inputs) {
            const std::string a = paired_annotations(o.annotations, in);
            paired.push_back(stat(a.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? a : "");
        }
    }
    if (inputs.empty()) throw Error("no recordings found");
    const std::vector<std::string> names = output_names(inputs);
    const std::size_t n = inputs.size();
    paired.resize(n);
    // The options stamp of each recording: with its annotation file, whose change redoes it.
    std::vector<std::string> stamps(n, o.stamp);
    for (std::size_t i = 0; i < n; ++i)
        if (!paired[i].empty()) stamps[i] += ";annotation_file=" + real_path(paired[i]);
    std::vector<std::string> rows(n), errors(n);
    std::vector<char> ok(n, 0);
    std::vector<std::size_t> queue;
    for (std::size_t i = 0; i < n; ++i) {
        std::string cells;
        if (!o.force &&
            up_to_date(inputs[i], paired[i], o.outdir + "/" + names[i], o, stamps[i], cells)) {
            rows[i] = cells;
            ok[i] = 1;
        } else {
            queue.push_back(i);
        }
    }
    const std::size_t skipped = n - queue.size();
    // Largest first, so that a long recording started last does not hold up the end.
    std::vector<off_t> size(n, 0);
    for (std::size_t i : queue)
        if (stat(inputs[i].c_str(), &st) == 0) size[i] = st.st_size;
    std::stable_sort(queue.begin(), queue.end(),
                     [&size](std::size_t a, std::size_t b) { return size[a] > size[b]; });

    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    struct sigaction old[3];
    const int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &sa, &old[k]);

    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t jobs = static_cast<std::size_t>(o.jobs > 0 ? o.jobs : cores > 0 ? cores : 1);
    const bool progress = isatty(2);
    const double start = now();
    std::map<pid_t, Worker> running;
    std::size_t next = 0, done = 0, failed = 0;
    while ((next < queue.size() || !running.empty()) && !g_stop) {
        while (next < queue.size() && running.size() < jobs && !g_stop) {
            const std::size_t i = queue[next++];
            const std::string prefix = o.outdir + "/" + names[i];
            std::vector<std::string> args = {self};
            args.insert(args.end(), o.replay_args.begin(), o.replay_args.end());
            args.insert(args.end(), {"--json", prefix + ".json", "--csv", prefix + ".csv",
                                     "--batch-stamp", stamps[i]});
            if (!o.plot.empty()) args.insert(args.end(), {"--plot", prefix + "." + o.plot});
            if (!paired[i].empty()) args.insert(args.end(), {"--annotations", paired[i]});
            args.insert(args.end(), {"--", inputs[i]});
            Worker w{i, nullptr};
            pid_t pid = start_worker(self, args, w);
            running[pid] = w;
        }
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) continue;  // a signal: the loop looks at g_stop
        auto it = running.find(pid);
        if (it == running.end()) continue;
        const std::size_t i = it->second.item;
        Stamp stamp;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            read_stamp(o.outdir + "/" + names[i] + ".json", stamp)) {
            rows[i] = stamp.cells;
            ok[i] = 1;
        } else {
            errors[i] = error_of(it->second.err, status);
            remove_temporaries(o.outdir, names[i]);
            ++failed;
        }
        std::fclose(it->second.err);
        running.erase(it);
        ++done;
        if (progress) {
            const double elapsed = now() - start;
            const double left =
                elapsed / static_cast<double>(done) * static_cast<double>(queue.size() - done);
            std::fprintf(stderr, "\rstudy: %zu/%zu done, %zu failed, %s elapsed, %s left   ", done,
                         queue.size(), failed, clock_text(elapsed).c_str(),
                         clock_text(left).c_str());
            std::fflush(stderr);
        }
    }
    if (progress && done > 0) std::fputc('\n', stderr);
    if (g_stop) {
        for (auto &r : running) kill(r.first, SIGTERM);
        for (auto &r : running) {
            waitpid(r.first, nullptr, 0);
            remove_temporaries(o.outdir, names[r.second.item]);
            std::fclose(r.second.err);
        }
        const int sig = g_stop;
        for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &old[k], nullptr);
        raise(sig);
        throw Error("stopped by a signal");
    }
    for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &old[k], nullptr);

    std::string table = std::string(kStudyHeader) + "\n";
    for (std::size_t i = 0; i < n; ++i) {
        table += csv_field(inputs[i]) + "," + csv_field(names[i]) + ",";
        table += ok[i] ? "ok,," + rows[i]
                       : "failed," + csv_field(errors[i]) + std::string(cell_count(), ',');
        table += "\n";
    }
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
