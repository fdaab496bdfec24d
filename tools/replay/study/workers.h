// Worker processes: command lines run side by side, a few at a time, each with its own
// standard error, and all of them ended when the study is stopped or ends.
#ifndef REPLAY_STUDY_WORKERS_H
#define REPLAY_STUDY_WORKERS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace replay {

struct WorkerEnd {
    std::size_t job;    // its index in the jobs given
    bool ok;            // exit status 0
    std::string error;  // its last line on standard error (without the tool's name), else
                        // how it ended
};

// The most workers this process can watch at once: each holds a file open here (its standard
// error), so the open-file limit (RLIMIT_NOFILE) less a margin for the study's own files.
std::size_t most_workers();

// Runs `program` with each job's arguments (argv[0] included), at most `parallel` at a time
// (at most most_workers()), in the order given, their standard output to
// /dev/null, and calls `ended` as each ends. A worker is killed (SIGKILL) when this process
// ends. On SIGINT, SIGTERM or SIGHUP (unless ignored at start) it sends that signal to the
// running workers, waits for them, calls `stopped` for each of their jobs and returns the
// signal, which the caller re-raises after its clean-up; else it returns 0. Should a worker
// not start, the running ones are killed and stopped as well, and the Error thrown.
int run_workers(const std::string &program, const std::vector<std::vector<std::string>> &jobs,
                std::size_t parallel, const std::function<void(const WorkerEnd &)> &ended,
                const std::function<void(std::size_t job)> &stopped);

}  // namespace replay

#endif
