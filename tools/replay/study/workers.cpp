// Worker processes by fork and exec, waited for one at a time.
#include "study/workers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "reading/recording.h"
#include "writing/output_files.h"

namespace replay {

namespace {

volatile sig_atomic_t g_stop = 0;
extern "C" void on_stop(int sig) { g_stop = sig; }

struct Worker {
    std::size_t job;
    std::FILE *err;  // its standard error
};

// Files this process keeps open besides its workers' standard errors: the standard three,
// the lock, the table's temporary, a folder being read, and some to spare.
constexpr rlim_t kOwnFiles = 16;

// Starts `program` with `args`, its standard error into an unnamed file. The worker is
// killed when this process ends, however it ends: SIGKILL, because a worker keeps the
// signals ignored at start ignored, and a parent already gone before prctl is seen by
// getppid.
pid_t start_worker(const std::string &program, const std::vector<std::string> &args, Worker &w) {
    w.err = std::tmpfile();
    if (!w.err) throw Error(std::string("cannot make a temporary file: ") + std::strerror(errno));
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        std::fclose(w.err);
        throw Error(std::string("cannot start a worker: ") + std::strerror(errno));
    }
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        dup2(fileno(w.err), 2);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "alg-replay: cannot run %s: %s\n", program.c_str(),
                     std::strerror(errno));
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

}  // namespace

std::size_t most_workers() {
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    return files.rlim_cur > kOwnFiles ? static_cast<std::size_t>(files.rlim_cur - kOwnFiles) : 1;
}

int run_workers(const std::string &program, const std::vector<std::vector<std::string>> &jobs,
                std::size_t parallel, const std::function<void(const WorkerEnd &)> &ended,
                const std::function<void(std::size_t job)> &stopped) {
    g_stop = 0;
    on_stop_signals(on_stop);
    std::map<pid_t, Worker> running;
    // Ends the running workers by `sig` and waits for them.
    auto stop = [&](int sig) {
        for (auto &r : running) kill(r.first, sig);
        for (auto &r : running) {
            while (waitpid(r.first, nullptr, 0) < 0 && errno == EINTR) {
            }
            std::fclose(r.second.err);
            stopped(r.second.job);
        }
        running.clear();
    };
    std::size_t next = 0;
    try {
        while ((next < jobs.size() || !running.empty()) && !g_stop) {
            while (next < jobs.size() && running.size() < parallel && !g_stop) {
                Worker w{next, nullptr};
                const pid_t pid = start_worker(program, jobs[next], w);
                running[pid] = w;
                ++next;
            }
            int status = 0;
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid < 0) continue;  // a signal: the loop looks at g_stop
            auto it = running.find(pid);
            if (it == running.end()) continue;
            const Worker w = it->second;
            running.erase(it);
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const std::string error = error_of(w.err, status);
            std::fclose(w.err);
            ended({w.job, ok, error});
        }
    } catch (...) {
        stop(SIGKILL);
        throw;
    }
    // The caught signal ends the workers too: their own handlers remove their temporaries.
    if (g_stop) stop(g_stop);
    return g_stop;
}

}  // namespace replay
