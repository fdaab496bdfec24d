// Worker processes by fork and exec, waited for one at a time.
#include "study/workers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

// Starts `program` with `args`, its standard error into an unnamed file. The worker is
// ended when this process ends, however it ends.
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
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(2);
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

void run_workers(const std::string &program, const std::vector<std::vector<std::string>> &jobs,
                 std::size_t parallel, const std::function<void(const WorkerEnd &)> &ended,
                 const std::function<void(std::size_t job)> &stopped) {
    on_stop_signals(on_stop);
    std::map<pid_t, Worker> running;
    std::size_t next = 0;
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
    if (!g_stop) return;
    for (auto &r : running) kill(r.first, SIGTERM);
    for (auto &r : running) {
        waitpid(r.first, nullptr, 0);
        std::fclose(r.second.err);
        stopped(r.second.job);
    }
    const int sig = g_stop;
    signal(sig, SIG_DFL);
    raise(sig);
    throw Error("stopped by a signal");
}

}  // namespace replay
